#pragma once
// Whether an executable belongs to a genuine per-user installation made by our setup.
#include <filesystem>
#include <vector>

#include "common/result.hpp"

namespace vellumry::update {

// The installation folder (the executable's parent, as given) when the executable is
// named "vellumry", its folder is a real folder apart from every folder in
// `stay_apart`, and the folder's marker matches the built-in identity.
Result<std::filesystem::path> verify_installation(const std::filesystem::path& executable,
                                                  const std::vector<std::filesystem::path>& stay_apart);

// The marker's path inside an installation folder.
std::filesystem::path marker_path(const std::filesystem::path& folder);

}  // namespace vellumry::update
