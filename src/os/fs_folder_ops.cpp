/*
 * Thin wrappers over mkdirat, unlinkat and fchmod that act on a name relative to an open parent
 * folder and return errno as an OsError.
 */
#include "os/fs_folder_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vellumry::fs_folder_ops {

file_ops::OsResult<void> create_new_folder_in(const file_ops::Handle& parent, const std::string& name, unsigned mode) {
  // The umask still clears bits here: 0777 under umask 022 creates 0755.
  if (::mkdirat(parent.get(), name.c_str(), static_cast<mode_t>(mode)) != 0) {
    return std::unexpected(file_ops::OsError{errno});
  }
  return {};
}

file_ops::OsResult<void> remove_empty_folder_in(const file_ops::Handle& parent, const std::string& name) {
  if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(file_ops::OsError{errno});
  return {};
}

file_ops::OsResult<void> set_folder_mode_in(const file_ops::Handle& parent, const std::string& name, unsigned mode) {
  // O_DIRECTORY with O_NOFOLLOW lets only a real folder through, and fchmod then works on that
  // descriptor, whatever the name points to by then.
  int fd = ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(file_ops::OsError{errno});
  file_ops::Handle folder(fd);
  if (::fchmod(folder.get(), static_cast<mode_t>(mode)) != 0) return std::unexpected(file_ops::OsError{errno});
  return {};
}

}  // namespace vellumry::fs_folder_ops
