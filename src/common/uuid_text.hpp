#pragma once
// Version-4 UUIDs as text: 36 characters, hyphens at 8, 13, 18 and 23.
#include <array>
#include <string>
#include <string_view>

namespace vellumry {

// The lower-case text of a version-4 UUID made from 16 random bytes (the version and
// variant bits are set here).
std::string format_uuid_v4(std::array<unsigned char, 16> random);

// Whether `text` is 36 characters with hyphens at 8, 13, 18 and 23 and hexadecimal
// digits (either case) elsewhere.
bool is_uuid_text(std::string_view text);

}  // namespace vellumry
