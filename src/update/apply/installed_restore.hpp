#pragma once
// What an installed apply and the recovery of a killed one share: result.json of the
// installed kind and the move of the recovery copy back into place.
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace vellumry::update {

// The folders beside the installation folder that an installed apply of job `id` uses.
struct InstalledPaths {
  std::filesystem::path folder;  // the installation
  std::filesystem::path backup;  // "<folder>.backup-<id>", the recovery copy
  std::filesystem::path failed;  // "<folder>.failed-<id>", where a failed installation goes
};
InstalledPaths installed_paths(const std::filesystem::path& folder, const std::string& id);

// {"status", "version", "backup"[, "registrationRestored"]}, written whole.
Status write_installed_result(const std::filesystem::path& job_folder, const std::string& version,
                              const InstalledPaths& paths, const char* status,
                              std::optional<bool> registration_restored = {});

// Puts the recovery copy in the installation's place and the installation (when there is one)
// at the failed path: in one exchange where the file system can, else by two renames, either
// of which may have happened before (a killed apply).
bool move_recovery_copy_back(const InstalledPaths& paths);

}  // namespace vellumry::update
