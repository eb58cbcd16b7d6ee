#pragma once
// The bounds of the one-time copy made at start-up, and the clock and free-space query
// it reads, both replaceable so that every outcome can be reached without waiting.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "common/result.hpp"

namespace vellumry::snapshot {

struct SnapshotLimits {
  std::uint64_t max_files = 50000;
  std::uint64_t max_bytes = 1073741824;         // 1 GiB
  std::uint64_t free_space_margin = 536870912;  // 512 MiB beyond the copy itself
  std::int64_t retention_ms = 2592000000;       // 30 days
  std::uint64_t max_attempts = 3;
  std::chrono::nanoseconds copy_budget = std::chrono::seconds(30);
};

inline constexpr SnapshotLimits kSnapshotLimits{};

// Free bytes that the user may still write on the drive holding a folder.
using FreeSpaceQuery = std::function<Result<std::uint64_t>(const std::filesystem::path& folder)>;
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

Result<std::uint64_t> free_space_available(const std::filesystem::path& folder);

struct SnapshotServices {
  MonotonicClock monotonic_now = [] { return std::chrono::steady_clock::now(); };
  FreeSpaceQuery free_space = free_space_available;
};

}  // namespace vellumry::snapshot
