#pragma once
// Read-only questions about paths: metadata and the canonical form.
#include <filesystem>

#include "os/file_ops.hpp"

namespace vellumry::fs_query {

// Metadata of a path; `follow_link` decides whether a link at its end is followed.
file_ops::OsResult<file_ops::FileInfo> path_info(const std::filesystem::path& path, bool follow_link);

// The canonical path: absolute, every link resolved; the path must exist.
file_ops::OsResult<std::filesystem::path> real_path(const std::filesystem::path& path);

// The running user's numeric id.
unsigned current_user_id();

}  // namespace vellumry::fs_query
