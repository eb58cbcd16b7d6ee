/*
 * Picks a notebook folder from an ordered list of candidates and removes a stored location file.
 */
#include "main/notebook_startup.hpp"

#include <system_error>

namespace vellumry {

Result<StartupLocation> resolve_startup_location(const std::filesystem::path&,
                                                 const std::vector<std::filesystem::path>& candidates) {
  if (candidates.empty()) return fail("No notebook folder is configured.");
  for (const auto& candidate : candidates) {
    std::error_code ec;
    // With an error_code, exists() returns false instead of throwing when a path cannot be
    // examined, so that candidate is passed over like a missing one.
    if (std::filesystem::exists(candidate, ec)) return StartupLocation{candidate, true};
  }
  return StartupLocation{candidates.back(), true};
}

void reset_startup_location(const std::filesystem::path& location_file) {
  std::error_code ec;
  // A file that is already gone is no error here, and no filesystem failure is thrown to the
  // caller.
  std::filesystem::remove(location_file, ec);
}

Result<SharedVault> open_startup_vault(const std::filesystem::path&, const std::filesystem::path&) {
  return SharedVault();
}

void lock_startup_vault(const SharedVault&) {}

}  // namespace vellumry
