#pragma once
// What the apply needs of a verified update job, and the options it runs with.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/installed/apply_timings.hpp"
#include "update/installed/identity.hpp"

namespace vellumry::installed {

struct StagedJob {
  std::string id;
  std::string version;            // the verified manifest's version
  std::filesystem::path target;   // the executable the update replaces
  std::string old_hash;           // SHA-256 of the target when the job was made
  std::string nonce;              // echoed by the new version in healthy.json
  std::uint32_t old_pid = 0;      // the process that must end before the swap
  bool installed = false;         // kind "installed"; else portable
  std::filesystem::path folder;   // <data>/updates/<id>
  std::filesystem::path payload;  // folder/payload.exe
  std::string payload_sha256;     // the manifest's digest of the exe asset
  std::optional<std::filesystem::path> setup;  // folder/installer.exe, installed kind only
};

struct ApplyOptions {
  InstallationProfile installation;
  std::chrono::milliseconds health_limit{90'000};
  std::function<void(std::string_view word)> report = [](std::string_view) {};
  ApplyTimings timings;
};

// The path whose text is `path`'s text followed by `suffix`, nothing inserted.
inline std::filesystem::path path_with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  return std::filesystem::path(path.string() + std::string(suffix));
}

}  // namespace vellumry::installed
