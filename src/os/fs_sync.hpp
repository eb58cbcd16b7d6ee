#pragma once
// Flushing a whole file system once instead of each file: a copy of thousands of small
// files costs one journal commit instead of one per file.
#include "os/file_ops.hpp"

namespace vellumry::fs_sync {

// Writes every change of the file system that holds `folder` to disk (syncfs), and
// answers a write-back error met since the folder was opened.
file_ops::OsResult<void> sync_file_system(const file_ops::Handle& folder);

}  // namespace vellumry::fs_sync
