#pragma once
#include <string>

namespace vellumry {

// The system's message for an errno value, as "<text> (os error N)".
std::string os_error_text(int error_number);

// The same for the current errno.
std::string last_os_error();

}  // namespace vellumry
