#include "main/page_files.hpp"

#include <cstdio>

#include "platform/downloads.hpp"
#include "platform/folder_picker.hpp"

namespace vellumry {

std::optional<std::filesystem::path> reserve_page_download(const std::optional<std::filesystem::path>& test_folder,
                                                           const std::string& suggested_name) {
  auto folder = platform::download_folder(test_folder);
  auto reserved = folder ? platform::reserve_download(*folder, platform::sanitise_download_name(suggested_name))
                         : Result<std::filesystem::path>(fail(folder.error()));
  if (!reserved) {
    std::fprintf(stderr, "%s\n", reserved.error().c_str());
    return std::nullopt;
  }
  return *reserved;
}

std::optional<std::filesystem::path> choose_import_folder() {
  auto picker = platform::folder_picker();
  if (!picker) return std::nullopt;
  return picker({.title = "Choose a folder to import", .owner_label = "main", .start_folder = std::nullopt});
}

}  // namespace vellumry
