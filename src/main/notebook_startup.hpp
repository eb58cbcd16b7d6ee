#pragma once
// Start-up's view of the notebook: where it lives, and the open notebook behind its lock.
#include <filesystem>
#include <vector>

#include "common/result.hpp"
#include "main/app_state.hpp"

namespace vellumry {

struct StartupLocation {
  std::filesystem::path folder;
  bool available = false;
};

Result<StartupLocation> resolve_startup_location(const std::filesystem::path& location_file,
                                                 const std::vector<std::filesystem::path>& candidates);
void reset_startup_location(const std::filesystem::path& location_file);
Result<SharedVault> open_startup_vault(const std::filesystem::path& notebook_dir, const std::filesystem::path& data_dir);
// Takes the notebook lock and forgets the key and unlocked content.
void lock_startup_vault(const SharedVault& vault);

}  // namespace vellumry
