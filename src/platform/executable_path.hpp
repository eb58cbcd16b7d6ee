#pragma once
// The executable that updates replace.
#include <filesystem>

#include "common/result.hpp"

namespace vellumry::platform {

// PORTABLE_EXECUTABLE_FILE when it is set (even empty), else the running program as
// the kernel names it (links resolved).
Result<std::filesystem::path> executable_path();

}  // namespace vellumry::platform
