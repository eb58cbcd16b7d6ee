#pragma once
// Looking at eight bytes of a text at once, for the scans of long strings.
#include <cstdint>

namespace vellumry {

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kByteHighs = 0x8080808080808080ull;

// A high bit set for each byte of `word` that is zero (and, above it, possibly more: the
// answer is only ever tested against zero).
constexpr std::uint64_t zero_bytes(std::uint64_t word) { return (word - kByteOnes) & ~word & kByteHighs; }

// Nonzero when `word` holds the byte `c`.
constexpr std::uint64_t bytes_equal(std::uint64_t word, unsigned char c) { return zero_bytes(word ^ (kByteOnes * c)); }

}  // namespace vellumry
