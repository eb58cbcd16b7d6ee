#pragma once
// Building values from JSON text the scanner has already accepted (common/json_scan.hpp):
// with the grammar, the UTF-8 and the depth known to be sound, strings are copied run by
// run and numbers converted where they stand, several times faster than the general
// reader, which checks each character again as it goes.
#include <optional>
#include <string_view>

#include "common/json.hpp"

namespace vellumry {

// The value parse_json reads from `text`, which scan_json_value must have accepted whole
// (white space around it allowed). nullopt for what this reader leaves to parse_json (a
// number that underflows) or for text the scanner would not have passed; the caller then
// reads it with parse_json.
std::optional<Json> read_checked_json(std::string_view text);

}  // namespace vellumry
