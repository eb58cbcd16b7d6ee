#pragma once
// Checking JSON text without building it: where a value ends and what it holds, at the
// rate of a scan rather than of a reader. A large text whose parts are mostly passed
// along as they stand (the sealed notebook's archive) is checked this way, and only the
// parts the program reads are parsed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumry {

// A value within a text: [begin, end), and for an array or object its number of
// elements or members.
struct JsonSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t items = 0;
};

// Whether `c` is white space between JSON tokens.
constexpr bool is_json_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The first position from `at` that is not white space between JSON tokens.
inline std::size_t skip_json_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_json_space(text[at])) ++at;
  return at;
}

// Just past the string whose opening quotation mark is at `at` in text already checked as
// JSON: the first quotation mark after it that an even run of backslashes precedes. npos
// if there is none. A note's body is one long string, so the marks are found with memchr.
std::size_t json_string_end(std::string_view text, std::size_t at);

// The value starting at `at` (white space before it skipped), checked as parse_json
// checks it: the grammar, kMaxJsonDepth, escapes and UTF-8 in strings. An escape of an
// unpaired surrogate passes, as the reader takes it. nullopt when it is not valid.
std::optional<JsonSpan> scan_json_value(std::string_view text, std::size_t at = 0);

// One member of an object: its key as written (between the quotes, escapes undone only
// when it has none) and its value.
struct JsonMemberSpan {
  std::string_view key;
  bool key_escaped = false;  // the key holds an escape: `key` is the raw text
  JsonSpan value;
};

// The member's key with its escapes undone; nullopt when they do not read.
std::optional<std::string> member_key(const JsonMemberSpan& member);

// The members of the object that is the whole text (white space around it allowed), in
// written order; nullopt unless the whole text is one valid JSON object.
std::optional<std::vector<JsonMemberSpan>> scan_json_object(std::string_view text);

// The same members, and the elements of an array, of a text that has been scanned already:
// found by its structure alone (strings passed over, brackets counted), several times faster
// than a scan, so that a large text is checked once and then split. nullopt where even the
// structure does not hold; a text never scanned is not checked otherwise.
std::optional<std::vector<JsonMemberSpan>> split_scanned_object(std::string_view text);
std::optional<std::vector<JsonSpan>> split_scanned_array(std::string_view text);

}  // namespace vellumry
