#pragma once
// Reading the product icon. Its .ico holds PNG images, which GdkPixbuf's ICO loader refuses
// ("Compressed icons are not supported"), so the shell picks an image here and loads it as PNG.
#include <string_view>

#include "common/result.hpp"

namespace vellumry::assets {

// The PNG bytes (a view into `ico`) of the smallest image at least `size` pixels wide,
// or of the largest image when none is that wide.
Result<std::string_view> png_from_ico(std::string_view ico, int size);

}  // namespace vellumry::assets
