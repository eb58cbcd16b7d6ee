/*
 * Builds the installation profile from the compiled-in identity text and the data folder; the guid
 * parsed from that text ends both key names, so the two keys share it.
 */
#include "update/installed/identity.hpp"

#include "common/json.hpp"
#include "update/installed/setup_runner.hpp"

namespace vellumry::update {

InstallationProfile installation_identity(const std::filesystem::path& data_dir) {
  std::string guid;
  if (auto identity = parse_json(kInstallationIdentity)) {
    if (auto text = string_member(*identity, "guid")) guid = *text;
  }
  InstallationProfile profile;
  profile.app_key = "app/" + guid;
  profile.uninstall_key = "uninstall/" + guid;
  // Captures nothing, so the runner stays usable after this call; each run gets the default
  // timings.
  profile.run_setup = [](const std::filesystem::path& setup, const std::filesystem::path& folder,
                         const SetupStarted& started) { return run_setup(setup, folder, ApplyTimings{}, started); };
  profile.registry_root = data_dir / "registry";
  return profile;
}

}  // namespace vellumry::update
