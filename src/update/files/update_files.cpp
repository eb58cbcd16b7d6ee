/*
 * Calls the bounded readers and replaces their error for a single kind in each function; a result
 * or an error of another kind goes back to the caller as it came.
 */
#include "update/files/update_files.hpp"

#include "files/bounded_read.hpp"

namespace vellumry::update {

Result<Json> read_update_json(const std::filesystem::path& path, std::uint64_t cap) {
  auto document = read_json_bounded(path, cap);
  if (!document && document.error().kind() == ErrorKind::invalid) return fail("Invalid update state.");
  return document;
}

Result<std::uint64_t> update_file_len(const std::filesystem::path& path) {
  auto length = regular_file_len(path);
  if (!length && length.error().kind() == ErrorKind::not_regular) {
    return fail("Updates require a regular executable file.");
  }
  return length;
}

}  // namespace vellumry::update
