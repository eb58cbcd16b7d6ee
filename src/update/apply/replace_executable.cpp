/*
 * Puts one file in another's place within a single folder and keeps the displaced file under a
 * third name. Paths are checked first, then the two files that must exist, and only then is the
 * swap made. The same call serves both directions: staging copy over target, or backup over
 * target.
 */
#include "update/apply/replace_executable.hpp"

#include "files/path_compare.hpp"
#include "os/file_ops.hpp"
#include "platform/executable_swap.hpp"
#include "update/files/update_files.hpp"

namespace vellumry::update {

Status replace_executable(const std::filesystem::path& replacement, const std::filesystem::path& target,
                          const std::filesystem::path& backup) {
  for (const auto* path : {&target, &replacement, &backup}) {
    // A bare "app" has no parent and "/opt/app/" has no file name; both are refused.
    if (!path->has_parent_path() || !path->has_filename()) {
      return fail("Update paths must share the executable directory.");
    }
  }
  const auto folder = target.parent_path();
  // Component by component, as std::filesystem::path compares.
  if (replacement.parent_path() != folder || backup.parent_path() != folder) {
    // The comparison is textual: "/opt/x/../x" and "/opt/x" count as different folders.
    return fail("Update paths must share the executable directory.");
  }
  if (same_path(target, replacement) || same_path(target, backup) || same_path(replacement, backup)) {
    return fail("Invalid executable replacement paths.");
  }
  // The backup is not checked here.
  if (auto len = update::update_file_len(replacement); !len) return fail(len.error());
  if (auto len = update::update_file_len(target); !len) return fail(len.error());
  auto handle = file_ops::open_folder(folder);
  if (!handle) return fail("The system could not atomically replace the executable.");
  if (!platform::swap_in_with_backup(*handle, replacement.filename().string(), target.filename().string(),
                                     backup.filename().string())) {
    return fail("The system could not atomically replace the executable.");
  }
  return {};
}

}  // namespace vellumry::update
