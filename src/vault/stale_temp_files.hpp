#pragma once
// Temporary files left behind by a write that a crash, a kill or a full disk cut short.
#include <cstddef>
#include <filesystem>

namespace vellumry::vault {

// Removes every regular file named like an atomic write's temporary file
// ("<name>.<uuid>.tmp") in the notebook folder and its sub-folders, ".quorvale"
// included; links are never followed. Best effort: a folder that cannot be read or a
// file that cannot be removed is passed over, since a leftover temporary file harms
// nothing. Answers how many files went. Only for a notebook no write is under way in.
std::size_t remove_stale_temp_files(const std::filesystem::path& notebook);

}  // namespace vellumry::vault
