/*
 * Answers questions about paths through stat, lstat and realpath, and about the user through
 * getuid, without changing anything on disk. Failed path calls return errno as an OsError.
 */
#include "os/fs_query.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vellumry::fs_query {

file_ops::OsResult<file_ops::FileInfo> path_info(const std::filesystem::path& path, bool follow_link) {
  if (path.empty()) return std::unexpected(file_ops::OsError{ENOENT});
  struct stat st {};
  if ((follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    return std::unexpected(file_ops::OsError{errno});
  }
  // The kind starts as `other` and stays so for devices, sockets and FIFOs.
  file_ops::FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.kind = file_ops::FileKind::regular;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = file_ops::FileKind::folder;
  } else if (S_ISLNK(st.st_mode)) {
    info.kind = file_ops::FileKind::link;
  }
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.mode = static_cast<unsigned>(st.st_mode & 07777);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  return info;
}

file_ops::OsResult<std::filesystem::path> real_path(const std::filesystem::path& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free; on failure it answers null and there is nothing to release.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::unexpected(file_ops::OsError{errno});
  return std::filesystem::path(resolved.get());
}

// The real user id, not the effective one; they differ in a setuid program.
unsigned current_user_id() { return static_cast<unsigned>(::getuid()); }

}  // namespace vellumry::fs_query
