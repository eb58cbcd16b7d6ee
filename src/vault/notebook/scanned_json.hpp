#pragma once
// Reading a large JSON text that the scanner has already accepted (the notes document of
// an unlocked notebook): the elements of its large arrays are read on a few threads, each
// as parse_json reads it, and put together in their written order.
#include <optional>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace vellumry::vault {

// The value parse_json reads from `text`; nullopt when it does not read.
std::optional<Json> parse_scanned_json(std::string_view text);

// The text of each element of the array that is the whole text (white space around it
// allowed), each checked as parse_json checks it; nullopt when it is not one valid array.
std::optional<std::vector<std::string_view>> scan_array_elements(std::string_view text);

}  // namespace vellumry::vault
