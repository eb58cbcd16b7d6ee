#pragma once
// Temporary files left behind by a write that a crash, a kill or a full disk cut short.
#include <cstddef>
#include <filesystem>

namespace vellumry::vault {

// Removes the temporary files ("<target>.<uuid>.tmp") that the notebook's own writes
// leave, and only where they write: those of note files in the folders of notes (one
// level deep) and in ".quorvale/trash", of recovered copies in ".quorvale/recovered",
// and of the index and the encrypted mode's files in ".quorvale". Links are never
// followed. Best effort: a folder that cannot be read or a file that cannot be removed
// is passed over, since a leftover temporary file harms nothing. Answers how many files
// went. Only for a notebook no write is under way in.
std::size_t remove_stale_temp_files(const std::filesystem::path& notebook);

}  // namespace vellumry::vault
