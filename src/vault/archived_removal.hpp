#pragma once
// Deleting the plain files that the encrypted notebook now holds: each only while its
// bytes are still exactly the archived ones.
#include <cstddef>
#include <filesystem>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry::vault {

// Deletes every file named by an archive entry ({"path", "digest"}) whose bytes still
// have that SHA-256; a file changed since, or reached only through a link, stays.
// Answers how many of the entries' files are left. The files are handled on a few
// threads; a path that is not a notebook path fails, the first such entry's in order.
Result<std::size_t> remove_unchanged_files(const std::filesystem::path& notebook, const Json& entries);

}  // namespace vellumry::vault
