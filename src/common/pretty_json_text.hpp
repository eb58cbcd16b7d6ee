#pragma once
// Laying out JSON text that has already been checked (json_scan.hpp) as the pretty writer
// lays out a value, without reading it into a value first: a large notebook's unchanged
// notes go from the text the page sent straight into the index.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellumry {

// Appends `text`, one valid JSON value, with the white space append_pretty_json writes
// at `depth`. Strings and numbers are copied as written, so the text reads back as the
// value it holds, though an escape or a number may be spelt otherwise than the writer
// spells it.
void append_pretty_json_text(std::string& out, std::string_view text, std::size_t depth);

// The length of that text, without writing it.
std::size_t pretty_json_text_length(std::string_view text, std::size_t depth);

}  // namespace vellumry
