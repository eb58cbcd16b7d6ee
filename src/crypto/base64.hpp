#pragma once
// Standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding).
#include <optional>
#include <string>
#include <string_view>

namespace vellumry::crypto {

std::string base64_encode(std::string_view bytes);

// Strict: refuses missing or extra padding, characters outside the alphabet and
// non-zero bits after the last byte.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vellumry::crypto
