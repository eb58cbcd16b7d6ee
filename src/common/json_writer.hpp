#pragma once
// The one writer of compact JSON text. Its bytes are those of nlohmann's
// dump(-1, ' ', false, error_handler_t::replace): the same escapes, numbers and
// U+FFFD for each invalid UTF-8 sequence. It differs in speed only: runs of plain
// characters are found 16 bytes at a time and copied whole, with no call per character.
//
// The text can be counted first and then written into a buffer of exactly that size, so
// a caller holding secret text never has it copied by a growing buffer.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace vellumry {

// The length of the compact text of `value`.
std::size_t compact_json_length(const Json& value);

// Writes the compact text of `value` to out[0, size) and answers the number of bytes
// written: the whole text when `size` is compact_json_length(value); never past `size`.
std::size_t write_compact_json_text(const Json& value, char* out, std::size_t size);

// Appends the compact text of `value` to `out`, growing it once.
void append_compact_json(std::string& out, const Json& value);

// Appends `text` as a JSON string: quoted and escaped as the writer escapes strings.
void append_json_string(std::string& out, std::string_view text);

}  // namespace vellumry
