/*
 * Finds the parts of JSON text as byte positions, without building a value for each. Scanner moves
 * a cursor and checks grammar, escapes, UTF-8 and nesting on the way; scan_json_value and
 * scan_json_object run on it. Splitter works on text that has passed such a scan and finds
 * boundaries from quotes, brackets and separators alone, so a successful split proves nothing
 * about the values inside. Keys come back as views into the caller's text, which must outlive the
 * results, and keep their escapes until member_key decodes them.
 */
#include "common/json_scan.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/json.hpp"
#include "common/json_escape.hpp"
#include "common/utf8_text.hpp"
#include "common/word_bytes.hpp"

namespace vellumry {
namespace {

// Whether any of the eight bytes may end the plain run of a string: a quotation mark,
// a backslash, a control character or a byte of a multi-byte sequence.
bool has_special_byte(std::uint64_t bytes) {
  // A byte under 0x20 borrows and sets its high bit (0x1F - 0x20 gives 0xFF), while 0x20 gives 0.
  // The borrow can also mark the byte above it, which does no harm: the word already holds a
  // special byte, and only "any or none" is answered.
  const std::uint64_t below_space = (bytes - kByteOnes * 0x20) & ~bytes & kByteHighs;
  return (below_space | bytes_equal(bytes, '"') | bytes_equal(bytes, '\\') | (bytes & kByteHighs)) != 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Passes over the values of a text already scanned: only strings and brackets are told
// apart. Every position it answers lies within the text.
class Splitter {
 public:
  explicit Splitter(std::string_view text) : text_(text) {}

  std::size_t skip_space(std::size_t at) const { return skip_json_space(text_, at); }

  std::size_t string_end(std::size_t at) const { return json_string_end(text_, at); }

  // The end of the value starting at `at`; npos where the structure breaks off.
  std::size_t value_end(std::size_t at) const {
    if (at >= text_.size()) return std::string_view::npos;
    const char first = text_[at];
    if (first == '"') return string_end(at);
    if (first != '[' && first != '{') {
      const std::size_t start = at;
      while (at < text_.size() && !is_json_space(text_[at]) && std::strchr(",:]}", text_[at]) == nullptr) ++at;
      // An empty run means a separator or closing bracket stands where a value should. This is how
      // "[1,]" is refused when each_item asks for the element after the comma.
      return at > start ? at : std::string_view::npos;
    }
    std::size_t depth = 0;
    while (at < text_.size()) {
      const char c = text_[at];
      if (c == '"') {
        // Strings are jumped over whole, so a bracket inside one does not change the depth.
        at = string_end(at);
        if (at == std::string_view::npos) return at;
        continue;
      }
      ++at;
      if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && --depth == 0) {
        return at;
      }
    }
    return std::string_view::npos;
  }

  // Calls `item` with the position of each element (of an object: its key) of the container
  // that is the whole text; false where the structure breaks off.
  template <class Item>
  bool each_item(char open, char close, Item&& item) const {
    // `item` answers the position just after what it consumed, or npos to stop the walk. White
    // space may surround the container, but anything else after its closing bracket makes the
    // result false.
    std::size_t at = skip_space(0);
    if (at >= text_.size() || text_[at] != open) return false;
    at = skip_space(at + 1);
    if (at < text_.size() && text_[at] == close) return skip_space(at + 1) == text_.size();
    while (true) {
      if (at >= text_.size()) return false;
      at = item(at);
      if (at == std::string_view::npos) return false;
      at = skip_space(at);
      if (at >= text_.size()) return false;
      if (text_[at] == close) return skip_space(at + 1) == text_.size();
      if (text_[at] != ',') return false;
      at = skip_space(at + 1);
    }
  }

 private:
  std::string_view text_;
};

// A cursor over text not yet checked. A method that fails may leave the cursor partway through a
// token, so after a failure the scan is abandoned, not resumed.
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
        // The word test only says that a special byte is somewhere in these eight. The code below
        // then handles one byte, plain or not, and the loop tries a word again from the next
        // position.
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
    // A leading zero stands alone: in "01" the number ends after the 0, and the 1 is left for the
    // caller, which expects a comma or a closing bracket inside a container.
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
      // strtod needs a terminated string, which a view into the text is not, hence the copy.
      // "1e999" becomes infinity and is refused; "1e-999" underflows to a finite value and passes.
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
      // Tested before the push, so exactly kMaxJsonDepth levels are allowed, counting the `depth`
      // containers around this value.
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
        // "[]" may close at once, since after_comma is still false, but in "[1,]" the comma has
        // set it and the bracket is refused.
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
      // Only items directly in the outermost container count: "[1,[2,3],4]" gives 3. A repeated
      // key in an object counts each time.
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
      // `next` is not an opening bracket here, so this call reads a scalar and returns without
      // recursing further.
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
      if (json_escape_unit(text_, at_) < 0) return false;
      at_ += 6;
      return true;
    }
    // strchr also finds the terminating NUL of its list, so a NUL after the backslash has to be
    // refused separately.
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

// Takes the position of the opening quotation mark and answers the one just past the closing mark.
// A mark closes the string when an even number of backslashes stands directly before it: in "a\"b"
// the mark at 3 follows one backslash and is passed over, the one at 5 follows none, and the
// answer is 6.
std::size_t json_string_end(std::string_view text, std::size_t at) {
  const char* data = text.data();
  const std::size_t content = at + 1;
  for (std::size_t from = content; from < text.size();) {
    const void* found = std::memchr(data + from, '"', text.size() - from);
    if (!found) break;
    const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    std::size_t run = quote;
    while (run > content && data[run - 1] == '\\') --run;
    if ((quote - run) % 2 == 0) return quote + 1;
    from = quote + 1;
  }
  return std::string_view::npos;
}

// Lists members in text order, repeated keys included. An empty object gives an empty list, while
// nullopt means the structure broke off. The item count in these spans stays 0, even for
// containers; scan_json_object fills it in.
std::optional<std::vector<JsonMemberSpan>> split_scanned_object(std::string_view text) {
  const Splitter splitter(text);
  std::vector<JsonMemberSpan> members;
  const bool whole = splitter.each_item('{', '}', [&](std::size_t at) {
    if (text[at] != '"') return std::string_view::npos;
    const std::size_t key_end = splitter.string_end(at);
    if (key_end == std::string_view::npos) return key_end;
    // key_end lies past the closing mark, so both marks come off the length: "ab" at 0 ends at 4
    // and leaves 2 characters.
    const std::string_view key = text.substr(at + 1, key_end - at - 2);
    std::size_t value_at = splitter.skip_space(key_end);
    if (value_at >= text.size() || text[value_at] != ':') return std::string_view::npos;
    value_at = splitter.skip_space(value_at + 1);
    const std::size_t value_end = splitter.value_end(value_at);
    if (value_end == std::string_view::npos) return value_end;
    members.push_back({key, key.find('\\') != std::string_view::npos, {value_at, value_end, 0}});
    return value_end;
  });
  if (!whole) return std::nullopt;
  return members;
}

std::optional<std::vector<JsonSpan>> split_scanned_array(std::string_view text) {
  const Splitter splitter(text);
  std::vector<JsonSpan> elements;
  const bool whole = splitter.each_item('[', ']', [&](std::size_t at) {
    const std::size_t end = splitter.value_end(at);
    if (end != std::string_view::npos) elements.push_back({at, end, 0});
    return end;
  });
  if (!whole) return std::nullopt;
  return elements;
}

// Scans one value from `at` and stops at its end. What follows is not looked at, so a caller that
// needs the whole text consumed must check the span's end itself.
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
      // The object itself is the one container already open, so the nesting limit covers the text
      // as a whole.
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
