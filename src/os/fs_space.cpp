/*
 * Answers free space from statvfs, unless a process-wide atomic holds an override, which the query
 * reads first and the override object sets and clears.
 */
#include "os/fs_space.hpp"

#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>
#include <limits>

namespace vellumry::fs_space {
namespace {

// The largest value means "no override", so overriding with exactly that number has no effect.
constexpr std::uint64_t kNoOverride = std::numeric_limits<std::uint64_t>::max();
std::atomic<std::uint64_t> overridden{kNoOverride};

}  // namespace

file_ops::OsResult<std::uint64_t> available_bytes(const std::filesystem::path& path) {
  if (const std::uint64_t bytes = overridden.load(); bytes != kNoOverride) return bytes;
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return std::unexpected(file_ops::OsError{errno});
  const std::uint64_t blocks = info.f_bavail;
  // f_bavail counts units of f_frsize; f_bsize stands in when that field is zero.
  const std::uint64_t block_size = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  // Saturates where the product would wrap round to a small number.
  if (block_size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block_size) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return blocks * block_size;
}

FreeSpaceOverride::FreeSpaceOverride(std::uint64_t bytes) { overridden.store(bytes); }
FreeSpaceOverride::~FreeSpaceOverride() { overridden.store(kNoOverride); }

}  // namespace vellumry::fs_space
