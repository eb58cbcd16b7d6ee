#include "update/apply/installed_restore.hpp"

#include "common/json.hpp"
#include "files/atomic_write.hpp"
#include "os/file_ops.hpp"
#include "os/fs_query.hpp"
#include "update/apply/apply_options.hpp"

namespace vellumry::update {
namespace {

namespace fs = std::filesystem;

// Moves `from` to `to` inside one parent folder; `to` must not exist.
bool rename_folder(const fs::path& from, const fs::path& to) {
  auto parent = file_ops::open_folder(from.parent_path());
  return parent && file_ops::rename_in(*parent, from.filename().string(), to.filename().string(), /*replace=*/false);
}

}  // namespace

InstalledPaths installed_paths(const fs::path& folder, const std::string& id) {
  return {folder, path_with_suffix(folder, ".backup-" + id), path_with_suffix(folder, ".failed-" + id)};
}

Status write_installed_result(const fs::path& job_folder, const std::string& version, const InstalledPaths& paths,
                              const char* status, std::optional<bool> registration_restored) {
  Json result = Json::object();
  result["status"] = status;
  result["version"] = version;
  result["backup"] = paths.backup.string();
  if (registration_restored) result["registrationRestored"] = *registration_restored;
  return write_file_atomic(job_folder / "result.json", result);
}

bool move_recovery_copy_back(const InstalledPaths& paths) {
  if (fs_query::path_info(paths.folder, /*follow_link=*/true)) {
    // The recovery copy and the installation trade places in one step, so that no kill leaves
    // the installed path empty; the failed installation then takes its own name. Once traded,
    // the old version is back even if that last rename fails (the failed one then stays under
    // the recovery copy's name), and trading again would undo it.
    auto parent = file_ops::open_folder(paths.folder.parent_path());
    if (parent && file_ops::swap_in(*parent, paths.backup.filename().string(), paths.folder.filename().string())) {
      (void)rename_folder(paths.backup, paths.failed);
      return true;
    }
    if (!rename_folder(paths.folder, paths.failed)) return false;
  }
  return rename_folder(paths.backup, paths.folder);
}

}  // namespace vellumry::update
