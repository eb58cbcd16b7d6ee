/*
 * Picks one image from an ICO file's list by width and answers its bytes without copying. The
 * header and the list's length are checked before any entry is read, and the chosen image's range
 * before its signature. The caller's buffer must outlive the result.
 */
#include "assets/ico.hpp"

#include <cstdint>

namespace vellumry::assets {
namespace {

// Checks no bounds, so callers compare the file size first; width may be at most 4.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

}  // namespace

Result<std::string_view> png_from_ico(std::string_view ico, int size) {
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 16;
  constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
  if (ico.size() < kHeader || little_endian(ico, 0, 2) != 0 || little_endian(ico, 2, 2) != 1) {
    return fail("The icon is not an ICO file.");
  }
  const std::size_t count = little_endian(ico, 4, 2);
  if (count == 0) return fail("The icon holds no images.");
  if (ico.size() < kHeader + count * kEntry) return fail("The icon's list of images is cut short.");

  std::size_t best = count;
  std::uint32_t best_width = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kHeader + i * kEntry;
    // The width field is one byte, in which ICO stores 256 as 0.
    const std::uint32_t width = little_endian(ico, entry, 1) == 0 ? 256 : little_endian(ico, entry, 1);
    const bool fits = static_cast<int>(width) >= size;
    // While best equals count nothing is chosen. For size 48 and widths 16, 32, 256, 64 the choice
    // moves through each in turn and ends at 64.
    const bool best_fits = best < count && static_cast<int>(best_width) >= size;
    // A fitting image beats any that does not; among fitting ones the smallest, else the largest.
    if (best == count || (fits && (!best_fits || width < best_width)) || (!fits && !best_fits && width > best_width)) {
      best = i;
      best_width = width;
    }
  }
  const std::size_t entry = kHeader + best * kEntry;
  const std::uint64_t length = little_endian(ico, entry + 8, 4);
  const std::uint64_t offset = little_endian(ico, entry + 12, 4);
  // Both are 32-bit values widened to 64, so the sum cannot wrap around.
  if (offset + length > ico.size()) return fail("The icon's image lies outside the file.");
  const std::string_view png = ico.substr(offset, length);
  if (!png.starts_with(kPngSignature)) return fail("The icon's image is not a PNG image.");
  return png;
}

}  // namespace vellumry::assets
