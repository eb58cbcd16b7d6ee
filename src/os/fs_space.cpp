#include "os/fs_space.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace vellumry::fs_space {

file_ops::OsResult<std::uint64_t> available_bytes(const std::filesystem::path& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::unexpected(file_ops::OsError{errno});
  const std::uint64_t blocks = info.f_bavail;
  const std::uint64_t block_size = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  if (block_size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block_size) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return blocks * block_size;
}

}  // namespace vellumry::fs_space
