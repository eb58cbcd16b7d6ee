#pragma once
// Filling a snapshot folder: the listed files under "notebook", each verified by its
// SHA-256, then "manifest.json" and "README.txt"; and summarising a finished one.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "snapshot/snapshot_limits.hpp"
#include "snapshot/snapshot_listing.hpp"

namespace vellumry::snapshot {

inline constexpr std::uint64_t kManifestCap = 67108864;  // 64 MiB
inline constexpr const char* kCopyTooLong = "Copying the notebook took too long.";

struct SnapshotRequest {
  const std::vector<SnapshotFile>& files;
  std::chrono::steady_clock::time_point started;  // the budget counts from here
  const SnapshotLimits& limits;
  std::filesystem::path notebook;
  std::filesystem::path destination;
  std::string version;
  std::int64_t created_at = 0;
  bool encrypted = false;
};

// Copies and verifies every file in list order, testing the time budget before each;
// then writes the manifest and the README and flushes the file system, so that all of it
// is on disk when it answers success. Renames and deletes nothing: what it made stays in
// the destination when it fails.
Status write_snapshot(const SnapshotRequest& request, const MonotonicClock& now);

// The README text (CR LF line ends).
std::string snapshot_readme(const std::string& version, const std::filesystem::path& notebook, std::int64_t created_at,
                            std::int64_t retention_ms, bool encrypted);

// A UTC calendar date "YYYY-MM-DD" for milliseconds since the Unix epoch.
std::string utc_date(std::int64_t epoch_ms);

// {"status": "complete", "encrypted", "files", then the manifest's "version",
// "createdAt" and "notebook" where present and not null}; an unreadable manifest gives
// encrypted false and files 0.
Json complete_snapshot_status(const std::filesystem::path& snapshot_folder);

}  // namespace vellumry::snapshot
