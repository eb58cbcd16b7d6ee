#pragma once
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::crypto {

// A fresh random version-4 UUID, 36 lower-case characters with hyphens.
Result<std::string> new_uuid_v4();

// Whether `text` is 36 characters with hyphens at 8, 13, 18 and 23 and hexadecimal
// digits (either case) elsewhere.
bool is_uuid_text(std::string_view text);

}  // namespace vellumry::crypto
