#pragma once
// JSON values keep their members in insertion order everywhere in the program.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vellumry {

using Json = nlohmann::ordered_json;

// Arrays and objects nested deeper than this are refused where JSON is read, so no
// value in the program is deep enough for the recursive writers to exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses exactly one JSON document (white space around it allowed); never throws.
// Refuses nesting beyond kMaxJsonDepth. An escape of an unpaired UTF-16 surrogate
// ("\ud800" alone) reads as U+FFFD rather than spoiling the whole document; raw
// invalid UTF-8 is still refused.
std::optional<Json> parse_json(std::string_view text);

// The same, answering the reader's message with " at line L column C" when it fails,
// or "The JSON is nested too deeply."
Result<Json> parse_json_reporting(std::string_view text);

// Compact text: no white space between tokens, members in stored order.
std::string compact_json(const Json& value);

// Values nested this deep are written on one line by the pretty writer: indenting them
// would let a small deep value grow hundreds of times over (each line of a value 500
// levels deep carries 1,000 blanks).
inline constexpr std::size_t kPrettyIndentDepth = 16;

// Pretty text: two blanks of indent per level, ": " after keys, no final line break;
// from kPrettyIndentDepth levels down, compact.
std::string pretty_json(const Json& value);
// Appends the pretty text of `value` as it stands `depth` levels deep in a document.
void append_pretty_json(std::string& out, const Json& value, std::size_t depth);
// The length of that text, without writing it.
std::size_t pretty_json_length(const Json& value, std::size_t depth = 0);
// An upper bound of it that reads no string's text: cheap enough for every save.
std::size_t pretty_json_length_bound(const Json& value, std::size_t depth = 0);

// JavaScript-like truthiness: null, false, 0, NaN and "" are falsy, so is a missing
// member (nullptr); everything else, empty arrays and objects included, is truthy.
bool is_truthy(const Json* value);

// Member lookups that check the JSON type; absent or wrongly typed answers nullopt.
const Json* member(const Json& object, std::string_view key);
std::optional<std::string> string_member(const Json& object, std::string_view key);
std::optional<bool> bool_member(const Json& object, std::string_view key);

}  // namespace vellumry
