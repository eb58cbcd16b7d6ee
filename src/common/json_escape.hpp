#pragma once
// JSON's "\uXXXX" escapes: the UTF-16 unit one writes, and the two halves of a surrogate pair.
#include <cstddef>
#include <string_view>

#include "common/hex_digit.hpp"

namespace vellumry {

constexpr bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The UTF-16 unit of the "\uXXXX" escape whose backslash is at `at`, or -1 when there is none.
constexpr long json_escape_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    if (!is_hex_digit(c)) return -1;
    unit = unit * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return unit;
}

}  // namespace vellumry
