/*
 * Links the page's file transfers to the desktop: it reserves a download's target, turns a
 * finished download into the page's JSON answer, and asks the user for an import folder.
 */
#include "main/page_files.hpp"

#include "platform/downloads.hpp"
#include "platform/folder_picker.hpp"

namespace vellumry {

Result<std::filesystem::path> reserve_page_download(const std::optional<std::filesystem::path>& test_folder,
                                                    const std::string& suggested_name) {
  auto folder = platform::download_folder(test_folder);
  if (!folder) return fail(folder.error());
  // The page's suggested name is sanitised before a file is reserved under it.
  return platform::reserve_download(*folder, platform::sanitise_download_name(suggested_name));
}

Json download_outcome_payload(const shell::DownloadOutcome& outcome) {
  if (outcome.error.empty()) {
    return Json{
        {"ok", true}, {"folder", outcome.path.parent_path().string()}, {"name", outcome.path.filename().string()}};
  }
  // A failed download may have no path yet, so the suggested name stands in; with the path
  // /d/a.pdf the page is told a.pdf.
  const std::string name = outcome.path.empty() ? outcome.suggested_name : outcome.path.filename().string();
  return Json{{"ok", false}, {"name", name}, {"error", outcome.error}};
}

std::optional<std::filesystem::path> choose_import_folder() {
  auto picker = platform::folder_picker();
  if (!picker) return std::nullopt;
  return picker({.title = "Choose a folder to import", .owner_label = "main", .start_folder = std::nullopt});
}

}  // namespace vellumry
