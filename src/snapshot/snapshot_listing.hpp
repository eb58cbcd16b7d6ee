#pragma once
// Which files of a notebook folder the one-time copy takes.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.hpp"

namespace vellumry::snapshot {

struct SnapshotFile {
  std::filesystem::path relative;  // below the notebook folder
  std::uint64_t size = 0;          // as the listing saw it
};

// Walks the notebook folder depth first in the file system's own order, passing over
// links, special files and atomic-write temporaries. A plain notebook gives every file
// inside ".quorvale" (any letter case, top level only) and every "*.md"; an encrypted one
// only the files inside ".quorvale" that are not readable notebook files. A missing
// folder, also one that vanishes during the walk, lists as empty.
Result<std::vector<SnapshotFile>> list_snapshot_files(const std::filesystem::path& notebook, bool encrypted);

// The relative path as text with "/" between parts and U+FFFD for invalid UTF-8.
std::string snapshot_path_text(const std::filesystem::path& relative);

}  // namespace vellumry::snapshot
