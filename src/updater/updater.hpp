#pragma once
// The update service's state. Start-up builds it; the feed check, download and install
// operations arrive with the self-update work.
#include <filesystem>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace vellumry::updater {

inline constexpr const char* kReleaseVersion = "1.3.3";

struct Updater {
  std::filesystem::path data_dir;
  std::string version = kReleaseVersion;
  std::vector<std::filesystem::path> notebook_folders;
  bool can_update = false;
  std::string phase = "idle";
};

// The status stored when the saved update state cannot be verified.
Json fallback_update_status();

}  // namespace vellumry::updater
