#pragma once
// Reading a large JSON text that the scanner has already accepted (the notes document of
// an unlocked notebook): the elements of its large arrays are read on a few threads, each
// as parse_json reads it, and put together in their written order.
#include <optional>
#include <string_view>

#include "common/json.hpp"

namespace vellumry::vault {

// The value parse_json reads from `text`; nullopt when it does not read.
std::optional<Json> parse_scanned_json(std::string_view text);

}  // namespace vellumry::vault
