#pragma once
#include <string_view>

namespace vellumry::installed {

// MAJOR.MINOR.PATCH with an optional "-dev.N"; numbers without sign or leading zero, at
// most 2,147,483,647; the whole text at most 64 bytes.
bool is_release_version(std::string_view text);

}  // namespace vellumry::installed
