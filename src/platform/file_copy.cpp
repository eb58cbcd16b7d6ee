/*
 * Copies with copy_file_range until it reports the end, or switches to a read and write loop when
 * the kernel refuses this pair of files.
 */
#include "platform/file_copy.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vellumry::platform {

namespace ops = file_ops;

ops::OsResult<void> copy_file_contents(const ops::Handle& source, const ops::Handle& destination) {
  constexpr std::size_t kChunk = 1u << 30;
  for (;;) {
    // Null offsets make the call use and advance both files' own positions, so the fallback loop
    // carries on where this one stopped.
    ssize_t copied = ::copy_file_range(source.get(), nullptr, destination.get(), nullptr, kChunk, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS)
      return std::unexpected(ops::OsError{errno});
    break;
  }
  std::string buffer(1u << 16, '\0');
  for (;;) {
    auto read = ops::read_some(source, buffer.data(), buffer.size());
    if (!read) return std::unexpected(read.error());
    if (*read == 0) return {};
    if (auto written = ops::write_all(destination, std::string_view(buffer.data(), *read)); !written) return written;
  }
}

}  // namespace vellumry::platform
