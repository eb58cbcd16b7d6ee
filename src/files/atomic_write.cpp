/*
 * Splits a target path into an opened parent folder and a bare file name, then hands both to the
 * replace step, which works inside that folder. The JSON variant serialises its value and takes
 * the same route with default options.
 */
#include "files/atomic_write.hpp"

#include <cerrno>

#include "os/atomic_replace.hpp"
#include "os/file_ops.hpp"

namespace vellumry {

Status write_bytes_atomic(const std::filesystem::path& target, std::string_view bytes,
                          const AtomicWriteOptions& options) {
  namespace ops = file_ops;
  const std::string name = target.filename().string();
  // A path such as "notes/" has an empty last component, so it is refused as a folder before any
  // parent folder gets created.
  if (name.empty()) return fail(ops::OsError{EISDIR}.text());

  auto folder = target.has_parent_path() ? ops::create_folders(target.parent_path()) : ops::open_folder(".");
  if (!folder) return fail(folder.error().text());

  ops::ReplaceOptions replace;
  replace.new_file_mode = options.new_file_mode;
  replace.replace_existing = options.replace_existing;
  replace.remove_temp_on_failure = options.remove_temp_on_failure;
  return ops::replace_in(*folder, name, bytes, replace);
}

Status write_file_atomic(const std::filesystem::path& target, const Json& value) {
  return write_bytes_atomic(target, compact_json(value));
}

}  // namespace vellumry
