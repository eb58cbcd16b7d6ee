#pragma once
// The installation identity compiled into the program and into its setup: the marker
// an installed copy carries and the names of its registration keys derive from it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::update {

inline constexpr std::string_view kInstallationGuid = "3c6f2d4e-9a1b-4e7c-8d25-6b0f41a7e93c";
inline constexpr std::string_view kInstallationIdentity =
    "{\"schema\":1,\"appId\":\"software.quorvale.notes\",\"guid\":\"3c6f2d4e-9a1b-4e7c-8d25-6b0f41a7e93c\"}\r\n";
// The executable's file name inside an installation, compared byte for byte.
inline constexpr std::string_view kInstalledExecutableName = "vellumry";

// Told the setup's process id once it runs, so that a killed apply's recovery can end it.
using SetupStarted = std::function<void(std::uint32_t pid)>;
// Runs the new setup silently into the installation folder.
using SetupRunner = std::function<Status(const std::filesystem::path& setup, const std::filesystem::path& folder,
                                         const SetupStarted& started)>;

struct InstallationProfile {
  // Registration keys, relative to the registry stand-in's root.
  std::string app_key;
  std::string uninstall_key;
  SetupRunner run_setup;
  // The registry stand-in lives in the data folder: "<data>/registry".
  std::filesystem::path registry_root;
};

// Keys "app/<guid>" and "uninstall/<guid>" under `data_dir`/registry, and the runner
// that starts the setup with its fixed arguments.
InstallationProfile installation_identity(const std::filesystem::path& data_dir);

}  // namespace vellumry::update
