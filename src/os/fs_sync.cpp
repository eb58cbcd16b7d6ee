#include "os/fs_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vellumry::fs_sync {

file_ops::OsResult<void> sync_file_system(const file_ops::Handle& folder) {
  // syncfs needs a real descriptor; the handle may be an O_PATH anchor.
  int fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(file_ops::OsError{errno});
  file_ops::Handle opened(fd);
  if (::syncfs(opened.get()) != 0) return std::unexpected(file_ops::OsError{errno});
  return {};
}

}  // namespace vellumry::fs_sync
