#include "vault/sized_read.hpp"

#include <algorithm>

namespace vellumry::vault {

file_ops::OsResult<file_ops::ReadResult> read_sized(const file_ops::OpenedFile& opened, std::uint64_t limit) {
  file_ops::ReadResult result;
  // One byte more than expected, so that the end is seen without a second call when the
  // size held.
  std::size_t size = static_cast<std::size_t>(std::min(opened.info.size, limit)) + 1;
  result.bytes.resize(size);
  std::size_t filled = 0;
  for (;;) {
    if (filled == size) {
      if (size > limit) {
        result.bytes.resize(static_cast<std::size_t>(limit));
        result.truncated = true;
        return result;
      }
      size = static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, static_cast<std::uint64_t>(size) * 2));
      result.bytes.resize(size);
    }
    auto got = file_ops::read_some(opened.handle, result.bytes.data() + filled, size - filled);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    filled += *got;
  }
  result.bytes.resize(filled);
  return result;
}

}  // namespace vellumry::vault
