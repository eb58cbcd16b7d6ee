#include "common/json_scan.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/hex_digit.hpp"
#include "common/json.hpp"
#include "common/utf8_text.hpp"
#include "common/word_bytes.hpp"

namespace vellumry {
namespace {

// Whether any of the eight bytes may end the plain run of a string: a quotation mark,
// a backslash, a control character or a byte of a multi-byte sequence.
bool has_special_byte(std::uint64_t bytes) {
  const std::uint64_t below_space = (bytes - kByteOnes * 0x20) & ~bytes & kByteHighs;
  return (below_space | bytes_equal(bytes, '"') | bytes_equal(bytes, '\\') | (bytes & kByteHighs)) != 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::size_t at() const { return at_; }
  void seek(std::size_t at) { at_ = at; }
  bool done() const { return at_ == text_.size(); }

  void skip_space() { at_ = skip_json_space(text_, at_); }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // A string starting at its opening quotation mark; `escaped` tells whether it held an
  // escape.
  bool string(bool* escaped = nullptr) {
    if (!take('"')) return false;
    const char* data = text_.data();
    const std::size_t size = text_.size();
    while (true) {
      while (at_ + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + at_, 8);
        if (has_special_byte(word)) break;
        at_ += 8;
      }
      if (at_ >= size) return false;
      const auto c = static_cast<unsigned char>(data[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (escaped) *escaped = true;
        if (!escape()) return false;
      } else if (c >= 0x80) {
        if (!utf8_sequence()) return false;
      } else {
        ++at_;
      }
    }
  }

  bool number() {
    const std::size_t start = at_;
    take('-');
    if (!take('0')) {
      if (!digits()) return false;
    }
    if (take('.') && !digits()) return false;
    bool exponent = false;
    if (take('e') || take('E')) {
      exponent = true;
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    // The reader refuses a number beyond the range of a double; only an exponent or
    // hundreds of digits can reach it.
    if (exponent || at_ - start > 300) {
      const std::string token(text_.substr(start, at_ - start));
      if (!std::isfinite(std::strtod(token.c_str(), nullptr))) return false;
    }
    return true;
  }

  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // One value; `depth` containers are open around it already.
  std::optional<JsonSpan> value(std::size_t depth) {
    skip_space();
    JsonSpan span{at_, at_, 0};
    if (at_ >= text_.size()) return std::nullopt;
    const char first = text_[at_];
    if (first != '[' && first != '{') {
      const bool ok = first == '"'   ? string()
                      : first == 't' ? literal("true")
                      : first == 'f' ? literal("false")
                      : first == 'n' ? literal("null")
                                     : number();
      if (!ok) return std::nullopt;
      span.end = at_;
      return span;
    }
    // Containers with an explicit stack: true for an object.
    std::vector<bool> open;
    std::size_t outer_items = 0;
    auto open_container = [&](char c) {
      if (depth + open.size() >= kMaxJsonDepth) return false;
      open.push_back(c == '{');
      ++at_;
      return true;
    };
    if (!open_container(first)) return std::nullopt;
    bool expect_item = true;  // just after an opening or a comma
    bool after_comma = false;
    while (!open.empty()) {
      skip_space();
      if (at_ >= text_.size()) return std::nullopt;
      const char c = text_[at_];
      const bool object = open.back();
      if (c == (object ? '}' : ']')) {
        if (after_comma) return std::nullopt;
        ++at_;
        open.pop_back();
        expect_item = false;
        after_comma = false;
        continue;
      }
      if (!expect_item) {
        if (!take(',')) return std::nullopt;
        expect_item = true;
        after_comma = true;
        continue;
      }
      if (open.size() == 1) ++outer_items;
      if (object) {
        if (!string()) return std::nullopt;
        skip_space();
        if (!take(':')) return std::nullopt;
        skip_space();
        if (at_ >= text_.size()) return std::nullopt;
      }
      const char next = text_[at_];
      expect_item = false;
      after_comma = false;
      if (next == '[' || next == '{') {
        if (!open_container(next)) return std::nullopt;
        expect_item = true;
        continue;
      }
      if (!value(depth + open.size())) return std::nullopt;
    }
    span.end = at_;
    span.items = outer_items;
    return span;
  }

 private:
  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    return at_ > start;
  }

  bool escape() {
    if (at_ + 1 >= text_.size()) return false;
    const char kind = text_[at_ + 1];
    if (kind == 'u') {
      if (at_ + 6 > text_.size()) return false;
      for (std::size_t i = at_ + 2; i < at_ + 6; ++i) {
        if (!is_hex_digit(text_[i])) return false;
      }
      at_ += 6;
      return true;
    }
    if (std::strchr("\"\\/bfnrt", kind) == nullptr || kind == '\0') return false;
    at_ += 2;
    return true;
  }

  bool utf8_sequence() {
    const long length = utf8_sequence_at(text_, at_);
    if (length < 0) return false;
    at_ += static_cast<std::size_t>(length);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<JsonSpan> scan_json_value(std::string_view text, std::size_t at) {
  Scanner scanner(text);
  scanner.seek(at);
  return scanner.value(0);
}

std::optional<std::string> member_key(const JsonMemberSpan& member) {
  if (!member.key_escaped) return std::string(member.key);
  auto decoded = parse_json("\"" + std::string(member.key) + "\"");
  if (!decoded || !decoded->is_string()) return std::nullopt;
  return decoded->get<std::string>();
}

std::optional<std::vector<JsonMemberSpan>> scan_json_object(std::string_view text) {
  Scanner scanner(text);
  std::vector<JsonMemberSpan> members;
  scanner.skip_space();
  if (!scanner.take('{')) return std::nullopt;
  scanner.skip_space();
  if (!scanner.take('}')) {
    do {
      scanner.skip_space();
      const std::size_t key_start = scanner.at();
      bool escaped = false;
      if (!scanner.string(&escaped)) return std::nullopt;
      const std::string_view key = text.substr(key_start + 1, scanner.at() - key_start - 2);
      scanner.skip_space();
      if (!scanner.take(':')) return std::nullopt;
      auto value = scanner.value(1);
      if (!value) return std::nullopt;
      members.push_back({key, escaped, *value});
      scanner.seek(value->end);
      scanner.skip_space();
    } while (scanner.take(','));
    if (!scanner.take('}')) return std::nullopt;
  }
  scanner.skip_space();
  if (!scanner.done()) return std::nullopt;
  return members;
}

}  // namespace vellumry
