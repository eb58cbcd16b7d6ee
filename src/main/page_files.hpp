#pragma once
// The notebook page's files in and out: where its downloads are saved and which folder it
// imports from.
#include <filesystem>
#include <optional>
#include <string>

namespace vellumry {

// Reserves the file a page download is saved to (the test folder's "downloads" in test
// mode); nullopt, with the reason on standard error, when no file can be made.
std::optional<std::filesystem::path> reserve_page_download(const std::optional<std::filesystem::path>& test_folder,
                                                           const std::string& suggested_name);

// Asks the desktop's folder picker for a folder to import; nullopt when cancelled or when
// no picker is installed.
std::optional<std::filesystem::path> choose_import_folder();

}  // namespace vellumry
