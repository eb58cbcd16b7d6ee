#pragma once
// Free space on the file system that holds a path.
#include <cstdint>
#include <filesystem>

#include "os/file_ops.hpp"

namespace vellumry::fs_space {

// Bytes that an unprivileged user may still write there (statvfs f_bavail * f_frsize).
file_ops::OsResult<std::uint64_t> available_bytes(const std::filesystem::path& path);

}  // namespace vellumry::fs_space
