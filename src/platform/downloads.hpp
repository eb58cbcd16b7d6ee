#pragma once
// Where files the pages offer for download land: in the user's download folder, under a
// name made safe from the page's suggestion and never over an existing file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::platform {

// The test folder's "downloads" in test mode; else the XDG download folder, else
// ~/Downloads. Created when missing.
Result<std::filesystem::path> download_folder(const std::optional<std::filesystem::path>& test_folder);

// A plain file name from a page's suggestion: no folders, no control or reserved
// characters, no leading dots; "download" when nothing is left.
std::string sanitise_download_name(std::string_view suggested);

// Creates an empty file under `name` in `folder`, or "stem (2).ext" and so on when that
// exists, and answers its path; the creation is exclusive, so nothing is ever overwritten.
Result<std::filesystem::path> reserve_download(const std::filesystem::path& folder, std::string_view name);

}  // namespace vellumry::platform
