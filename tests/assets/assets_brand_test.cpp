/*
 * Checks the shipped icon files and png_from_ico, which takes the PNG image for an asked size out
 * of an ICO file. The real icon is read field by field, while tiny_ico builds small files for the
 * malformed cases. Two integer readers are needed because ICO stores its numbers lowest byte first
 * and PNG highest byte first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "assets/ico.hpp"
#include "support/temp_folder.hpp"

namespace {
namespace fs = std::filesystem;
using vellumry::assets::png_from_ico;
using vellumry::test_support::read_text;

const fs::path kPublic = VELLUMRY_PUBLIC_DIR;

// Bytes 07 00 with width 2 give 7. The cast to unsigned char keeps a byte of 0x80 or more from
// being sign-extended into the higher bits. The caller makes sure that the bytes exist and that
// `width` is at most 4.
std::uint32_t read_le(std::string_view b, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= std::uint32_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return v;
}

// Bytes 00 00 01 00 give 256.
std::uint32_t read_be32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

TEST(ProductIcon, FaviconIsTheProductMark) {
  const std::string mark = read_text(kPublic / "brand/vellumry-icon.svg");
  ASSERT_FALSE(mark.empty());
  // A bare comparison in EXPECT_TRUE keeps a failure from printing both files whole.
  EXPECT_TRUE(mark == read_text(kPublic / "favicon.svg"));
}

TEST(ProductIcon, IcoHoldsSevenRgbaPngImagesFrom16To256) {
  const std::string ico = read_text(kPublic / "brand/vellumry-favicon.ico");
  // The header takes 6 bytes, with the image count in the last two.
  ASSERT_GE(ico.size(), 6u);
  ASSERT_EQ(read_le(ico, 4, 2), 7u);
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(sizes[i]);
    // Directory entries of 16 bytes follow the 6-byte header, and the bit depth sits 6 bytes into
    // each: for the third image that is 6 + 32 + 6 = 44.
    EXPECT_EQ(read_le(ico, 6 + i * 16 + 6, 2), 32u) << "bits per pixel";
    const auto png = png_from_ico(ico, sizes[i]);
    ASSERT_TRUE(png) << png.error();
    // Covers the 8-byte signature, the chunk's length and name, and IHDR up to its colour type at
    // byte 25.
    ASSERT_GE(png->size(), 26u);
    EXPECT_EQ(png->substr(12, 4), "IHDR");
    EXPECT_EQ(read_be32(*png, 16), static_cast<std::uint32_t>(sizes[i]));
    EXPECT_EQ(read_be32(*png, 20), static_cast<std::uint32_t>(sizes[i]));
    EXPECT_EQ(static_cast<int>((*png)[24]), 8) << "bit depth";
    EXPECT_EQ(static_cast<int>((*png)[25]), 6) << "colour type RGBA";
  }
}

// A one-image ICO whose directory claims `width` and whose image is `image`.
std::string tiny_ico(int width, std::string_view image, std::uint32_t offset = 22) {
  // The length is given because the text contains null bytes.
  std::string ico("\0\0\1\0\1\0", 6);
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) ico += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  // One byte ends at 255, so the format writes 256 as 0.
  put(width == 256 ? 0 : width, 1);
  put(width == 256 ? 0 : width, 1);
  put(0, 2);
  put(1, 2);
  put(32, 2);
  put(static_cast<std::uint32_t>(image.size()), 4);
  // The default 22 is the 6-byte header plus one 16-byte entry, which is where the image begins.
  put(offset, 4);
  return ico + std::string(image);
}

TEST(ProductIcon, PicksTheSmallestImageThatIsLargeEnough) {
  const std::string ico = read_text(kPublic / "brand/vellumry-favicon.ico");
  // A size between two images takes the next larger one, so 20 gives 24; 1000 exceeds them all and
  // falls back to the largest.
  const std::pair<int, std::uint32_t> cases[] = {{0, 16}, {16, 16}, {20, 24}, {33, 48}, {256, 256}, {1000, 256}};
  for (const auto& [asked, width] : cases) {
    const auto png = png_from_ico(ico, asked);
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(read_be32(*png, 16), width) << "asked for " << asked;
  }
}

TEST(ProductIcon, MalformedIcoIsASentence) {
  const std::string png("\x89PNG\r\n\x1a\nrest", 12);
  // Cutting at 12 leaves the header and 6 of the entry's 16 bytes. Offset 30 plus the 12 image
  // bytes ends at 42, past the 34 bytes of the file.
  const std::pair<std::string, const char*> cases[] = {
      {"", "The icon is not an ICO file."},
      {std::string("\0\0\2\0\1\0", 6), "The icon is not an ICO file."},
      {std::string("\0\0\1\0\0\0", 6), "The icon holds no images."},
      {tiny_ico(16, png).substr(0, 12), "The icon's list of images is cut short."},
      {tiny_ico(16, png, 30), "The icon's image lies outside the file."},
      {tiny_ico(16, "BM not a png"), "The icon's image is not a PNG image."},
  };
  for (const auto& [ico, error] : cases) {
    const auto result = png_from_ico(ico, 16);
    ASSERT_FALSE(result) << error;
    EXPECT_EQ(result.error(), error);
  }
  // The well-formed counterpart: a single larger image is answered for a smaller size, byte for
  // byte.
  EXPECT_EQ(png_from_ico(tiny_ico(256, png), 16), std::string_view(png));
}

}  // namespace
