#pragma once
// The notebook page's files in and out: where its downloads are saved and which folder it
// imports from.
#include <filesystem>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// Reserves the file a page download is saved to (the test folder's "downloads" in test
// mode), or says why no file can be made.
Result<std::filesystem::path> reserve_page_download(const std::optional<std::filesystem::path>& test_folder,
                                                    const std::string& suggested_name);

// What the page is told when a download ended ("download:done"): {ok, folder, name} for a
// saved file, {ok: false, name, error} with the reason otherwise.
Json download_outcome_payload(const shell::DownloadOutcome& outcome);

// Asks the desktop's folder picker for a folder to import; nullopt when cancelled or when
// no picker is installed.
std::optional<std::filesystem::path> choose_import_folder();

}  // namespace vellumry
