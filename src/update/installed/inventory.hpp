#pragma once
// The content of an installation folder as relative file names and their digests, and
// the copy that keeps a recovery version of it.
#include <filesystem>
#include <map>
#include <string>

#include "common/result.hpp"

namespace vellumry::update {

// Relative path ("/" between components) -> SHA-256 hex, ordered byte-wise. Folders
// leave no entry of their own.
using InstallationInventory = std::map<std::string, std::string>;

// Adds every regular file below root/relative. A link, a special file or a name that is
// not UTF-8 (two such names could not be told apart as text) stops the walk.
Status hash_installation_tree(const std::filesystem::path& root, const std::string& relative,
                              InstallationInventory& inventory);
Result<InstallationInventory> inventory_installation(const std::filesystem::path& folder);

// SHA-256 hex over (key, 0x00, digest, 0x0A) for every entry in key order.
std::string installation_files_digest(const InstallationInventory& inventory);

// Copies the tree into `destination`, which must not exist yet; permission bits are
// kept, and the whole copy is flushed to disk before the answer.
Status copy_installation_tree(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace vellumry::update
