#include "vault/sized_read.hpp"

#include <algorithm>

namespace vellumry::vault {

file_ops::OsResult<file_ops::ReadResult> read_sized(const file_ops::OpenedFile& opened, std::uint64_t limit) {
  file_ops::ReadResult result;
  // One byte more than expected, so that the end is seen without a second call when the
  // size held; the buffer is not cleared first, the reads fill it.
  std::size_t size = static_cast<std::size_t>(std::min(opened.info.size, limit)) + 1;
  std::size_t filled = 0;
  std::optional<file_ops::OsError> failed;
  bool at_end = false;
  while (!at_end && !failed) {
    if (filled == size) {
      if (size > limit) {
        result.bytes.resize(static_cast<std::size_t>(limit));
        result.truncated = true;
        return result;
      }
      size = static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, static_cast<std::uint64_t>(size) * 2));
    }
    result.bytes.resize_and_overwrite(size, [&](char* bytes, std::size_t room) {
      while (filled < room) {
        auto got = file_ops::read_some(opened.handle, bytes + filled, room - filled);
        if (!got) {
          failed = got.error();
          break;
        }
        if (*got == 0) {
          at_end = true;
          break;
        }
        filled += *got;
      }
      return filled;
    });
  }
  if (failed) return std::unexpected(*failed);
  return result;
}

}  // namespace vellumry::vault
