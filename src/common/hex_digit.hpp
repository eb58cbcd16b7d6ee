#pragma once
// One ASCII hexadecimal digit, either case: what JSON escapes and UUID text allow. Unlike
// std::isxdigit it does not depend on the locale.

namespace vellumry {

constexpr bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace vellumry
