#pragma once
// The one shape of every fallible operation: a value, or a sentence for the user.
#include <expected>
#include <string>
#include <utility>

namespace vellumry {

template <typename T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace vellumry
