#pragma once
// A hash for maps keyed by std::string that are looked up by std::string_view, without
// making a string of the key for each lookup.
#include <cstddef>
#include <functional>
#include <string_view>

namespace vellumry {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

}  // namespace vellumry
