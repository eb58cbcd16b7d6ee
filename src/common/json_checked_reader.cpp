#include "common/json_checked_reader.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json_escape.hpp"
#include "common/json_scan.hpp"
#include "common/word_bytes.hpp"

namespace vellumry {
namespace {

// Whether any of the eight bytes is a quotation mark or a backslash: the only bytes that
// end a plain run in text whose strings are known to be valid.
bool has_quote_or_backslash(std::uint64_t bytes) { return (bytes_equal(bytes, '"') | bytes_equal(bytes, '\\')) != 0; }

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Objects of up to this many members are searched member by member for a repeated key,
// as the general reader does.
constexpr std::size_t kIndexedFrom = 32;

// Every step checks that the text goes on as expected, so text the scanner did not pass
// ends the reading (nullopt) rather than being read past its end.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<Json> whole() {
    auto value = read_value();
    skip_space();
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_space() { at_ = skip_json_space(text_, at_); }
  bool take(char c) { return at_ < text_.size() && text_[at_] == c && (++at_, true); }

  std::optional<Json> read_value() {
    skip_space();
    if (at_ >= text_.size()) return std::nullopt;
    switch (text_[at_]) {
      case '{': return read_object();
      case '[': return read_array();
      case '"': {
        std::string text;
        if (!read_string(text)) return std::nullopt;
        return Json(std::move(text));
      }
      case 't': return literal("true", Json(true));
      case 'f': return literal("false", Json(false));
      case 'n': return literal("null", Json(nullptr));
      default: return read_number();
    }
  }

  std::optional<Json> literal(std::string_view word, Json value) {
    if (text_.substr(at_, word.size()) != word) return std::nullopt;
    at_ += word.size();
    return value;
  }

  std::optional<Json> read_array() {
    ++at_;
    Json array = Json::array();
    auto& items = array.get_ref<Json::array_t&>();
    skip_space();
    if (take(']')) return array;
    do {
      auto item = read_value();
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
      skip_space();
    } while (take(','));
    if (!take(']')) return std::nullopt;
    return array;
  }

  // A repeated key keeps its first place and takes the last value, as in parse_json.
  // The members are gathered first and put in the object at once: the ordered object's
  // vector copies its members whole each time it grows (their keys are const), a note's
  // body among them.
  std::optional<Json> read_object() {
    ++at_;
    Json object = Json::object();
    std::vector<std::pair<std::string, Json>> read;
    std::unordered_map<std::string, std::size_t> places;  // member positions, once the object is large
    skip_space();
    if (take('}')) return object;
    do {
      skip_space();
      std::string key;
      if (at_ >= text_.size() || text_[at_] != '"' || !read_string(key)) return std::nullopt;
      skip_space();
      if (!take(':')) return std::nullopt;
      auto value = read_value();
      if (!value) return std::nullopt;
      std::optional<std::size_t> repeated;
      if (read.size() < kIndexedFrom) {
        for (std::size_t i = 0; i < read.size(); ++i) {
          if (read[i].first == key) repeated = i;
        }
      } else {
        if (places.empty()) {
          places.reserve(read.size() * 2);
          for (std::size_t i = 0; i < read.size(); ++i) places.emplace(read[i].first, i);
        }
        auto [found, added] = places.try_emplace(key, read.size());
        if (!added) repeated = found->second;
      }
      if (repeated) {
        read[*repeated].second = std::move(*value);
      } else {
        read.emplace_back(std::move(key), std::move(*value));
      }
      skip_space();
    } while (take(','));
    if (!take('}')) return std::nullopt;
    Json::object_t::Container& members = object.get_ref<Json::object_t&>();
    members.reserve(read.size());
    for (auto& [key, value] : read) members.emplace_back(std::move(key), std::move(value));
    return object;
  }

  // The string at its opening quotation mark, escapes undone; an unpaired surrogate
  // escape reads as U+FFFD, as in parse_json.
  bool read_string(std::string& out) {
    ++at_;
    const char* data = text_.data();
    const std::size_t size = text_.size();
    while (true) {
      std::size_t run = at_;
      while (run + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + run, 8);
        if (has_quote_or_backslash(word)) break;
        run += 8;
      }
      while (run < size && data[run] != '"' && data[run] != '\\') ++run;
      if (run >= size) return false;
      out.append(data + at_, run - at_);
      at_ = run;
      if (data[at_] == '"') {
        ++at_;
        return true;
      }
      if (at_ + 1 >= size) return false;
      const char kind = data[at_ + 1];
      if (kind != 'u') {
        static constexpr std::string_view kFrom = "\"\\/bfnrt";
        static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
        const std::size_t which = kFrom.find(kind);
        if (which == std::string_view::npos) return false;
        out += kTo[which];
        at_ += 2;
        continue;
      }
      const long unit = json_escape_unit(text_, at_);
      if (unit < 0) return false;
      at_ += 6;
      if (is_high_surrogate(unit)) {
        const long low = json_escape_unit(text_, at_);
        if (is_low_surrogate(low)) {
          at_ += 6;
          append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                               (static_cast<std::uint32_t>(low) - 0xDC00));
          continue;
        }
      }
      append_utf8(out, is_high_surrogate(unit) || is_low_surrogate(unit) ? 0xFFFD : static_cast<std::uint32_t>(unit));
    }
  }

  // A whole number is unsigned, or signed when it has a minus sign, and a double when it
  // does not fit either; a fraction or an exponent makes a double: the general reader's
  // types.
  std::optional<Json> read_number() {
    const std::size_t start = at_;
    bool whole = true;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '.' || c == 'e' || c == 'E') {
        whole = false;
      } else if (!((c >= '0' && c <= '9') || c == '-' || c == '+')) {
        break;
      }
      ++at_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (first == last) return std::nullopt;
    if (whole) {
      if (*first == '-') {
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last) return Json(value);
      } else {
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last) return Json(value);
      }
    }
    // Locale-independent and correctly rounded, as the general reader's conversion is;
    // out of range (an underflow: the scanner refuses an overflow) is left to that reader.
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return Json(value);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Json> read_checked_json(std::string_view text) { return Reader(text).whole(); }

}  // namespace vellumry
