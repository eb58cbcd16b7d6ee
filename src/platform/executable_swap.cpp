/*
 * Installs a replacement under the target's name and keeps the old program as the backup. It
 * prefers a hard link followed by two renames, and turns to an atomic exchange when linking is
 * refused. Both routes flush the folder last.
 */
#include "platform/executable_swap.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "os/atomic_temp_name.hpp"

namespace vellumry::platform {

namespace ops = file_ops;

ops::OsResult<void> swap_in_with_backup(const ops::Handle& folder, const std::string& replacement,
                                        const std::string& target, const std::string& backup) {
  // linkat cannot replace an existing name but a rename can, so the link is made under a temporary
  // name and then renamed over any older backup.
  auto temp = ops::atomic_temp_name(backup);
  if (!temp) return std::unexpected(temp.error());
  const std::string& second_name = *temp;
  if (::linkat(folder.get(), target.c_str(), folder.get(), second_name.c_str(), 0) == 0) {
    if (auto renamed = ops::rename_in(folder, second_name, backup); !renamed) {
      ops::unlink_in(folder, second_name);
      return renamed;
    }
    if (auto swapped = ops::rename_in(folder, replacement, target); !swapped) return swapped;
    return ops::flush(folder);
  }
  int link_error = errno;
  // These codes mean that no hard link can be made here; any other is a real failure and is
  // answered as such.
  if (link_error != EPERM && link_error != EOPNOTSUPP && link_error != EMLINK) {
    return std::unexpected(ops::OsError{link_error});
  }
  if (::renameat2(folder.get(), replacement.c_str(), folder.get(), target.c_str(), RENAME_EXCHANGE) != 0) {
    return std::unexpected(ops::OsError{errno});
  }
  // The old program now carries the replacement's name; give it the backup's.
  if (auto renamed = ops::rename_in(folder, replacement, backup); !renamed) return renamed;
  return ops::flush(folder);
}

}  // namespace vellumry::platform
