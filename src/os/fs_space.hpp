#pragma once
// Free space on the file system that holds a path.
#include <cstdint>
#include <filesystem>

#include "os/file_ops.hpp"

namespace vellumry::fs_space {

// Bytes that an unprivileged user may still write there (statvfs f_bavail * f_frsize).
file_ops::OsResult<std::uint64_t> available_bytes(const std::filesystem::path& path);

// Tests: while alive, available_bytes answers `bytes` for every path. Only one at a time.
class FreeSpaceOverride {
 public:
  explicit FreeSpaceOverride(std::uint64_t bytes);
  ~FreeSpaceOverride();
  FreeSpaceOverride(const FreeSpaceOverride&) = delete;
  FreeSpaceOverride& operator=(const FreeSpaceOverride&) = delete;
};

}  // namespace vellumry::fs_space
