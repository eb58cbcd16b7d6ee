#pragma once
#include <filesystem>

#include "common/result.hpp"

namespace vellumry::update {

// Puts `replacement` in `target`'s place and keeps the previous target as `backup`;
// all three must lie in one folder and be three different files. The target's name
// holds a whole program throughout.
Status replace_executable(const std::filesystem::path& replacement, const std::filesystem::path& target,
                          const std::filesystem::path& backup);

}  // namespace vellumry::update
