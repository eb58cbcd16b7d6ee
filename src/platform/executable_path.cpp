/*
 * Answers the path from the environment if set, else the target of /proc/self/exe.
 */
#include "platform/executable_path.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/os_error.hpp"

namespace vellumry::platform {

Result<std::filesystem::path> executable_path() {
  if (const char* portable = std::getenv("PORTABLE_EXECUTABLE_FILE")) return std::filesystem::path(portable);
  std::string buffer(4096, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return fail(last_os_error());
    // readlink cuts long paths silently, so a completely filled buffer may hold only part. 4096
    // bytes in a buffer of 4096 means another try with 8192.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vellumry::platform
