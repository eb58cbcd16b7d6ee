#include "common/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace vellumry {

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r may answer a static string instead of filling the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  std::string message = text ? text : "Unknown error";
  while (!message.empty() &&
         (message.back() == ' ' || message.back() == '\n' || message.back() == '\r' || message.back() == '\t')) {
    message.pop_back();
  }
  return message + " (os error " + std::to_string(error_number) + ")";
}

std::string last_os_error() { return os_error_text(errno); }

}  // namespace vellumry
