#pragma once
// The two halves of a UTF-16 surrogate pair, as JSON's "\uXXXX" escapes write them.

namespace vellumry {

constexpr bool is_high_surrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace vellumry
