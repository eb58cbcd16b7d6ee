/*
 * Moves text between processes through anonymous memory. The sender writes the file and then seals
 * it; the receiver checks for the same seals before it relies on the size or the bytes. With both
 * fixed, the reader can measure once, compare with the cap and allocate the whole string in one
 * go.
 */
#include "shell/sealed_memory_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/large_buffers.hpp"
#include "common/os_error.hpp"

namespace vellumry::shell {
namespace {

constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

}  // namespace

Result<int> sealed_memory_file(std::string_view text) {
  const int fd = memfd_create("vellumry-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return fail("The answer could not be handed over: " + last_os_error());
  auto give_up = [fd]() {
    // Read before close, which may overwrite errno.
    std::string error = last_os_error();
    close(fd);
    return fail("The answer could not be handed over: " + error);
  };
  // A write may take only part of the text: if 4 of 10 bytes go in, the next turn offers the other
  // 6.
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return give_up();
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  // Sealing comes after the writes because F_SEAL_WRITE forbids them; F_SEAL_SEAL then fixes the
  // set of seals itself.
  if (fcntl(fd, F_ADD_SEALS, kSeals | F_SEAL_SEAL) < 0) return give_up();
  return fd;
}

Result<std::optional<std::string>> read_sealed_memory_file(int fd, std::uint64_t cap) {
  // Only a memory file answers its seals; one that can still change could change as it is read.
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & kSeals) != kSeals) return fail("The call did not come as a sealed memory file.");
  struct stat status {};
  if (fstat(fd, &status) != 0) return fail("The call could not be read: " + last_os_error());
  if (!S_ISREG(status.st_mode) || status.st_size < 0) return fail("The call did not come as a sealed memory file.");
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // A text of exactly cap bytes is still read.
  if (size > cap) return std::optional<std::string>();
  std::string text;
  Status read;
  // The operation is handed the buffer's capacity, which can exceed the size asked for.
  const std::size_t length = size;
  text.resize_and_overwrite(length, [&](char* out, std::size_t) {
    advise_large_buffer(out, length);
    std::size_t at = 0;
    while (at < length) {
      // pread takes its own position, so it does not depend on the descriptor's offset, which
      // writing leaves at the end.
      const ssize_t got = pread(fd, out + at, length - at, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        read = fail("The call could not be read: " + last_os_error());
        break;
      }
      if (got == 0) {
        read = fail("The call ended before its stated length.");
        break;
      }
      at += static_cast<std::size_t>(got);
    }
    return at;
  });
  if (!read) return fail(read.error());
  return std::optional<std::string>(std::move(text));
}

}  // namespace vellumry::shell
