#pragma once
// The name of the temporary file an atomic replace writes beside its target, and the
// test that recognises one left behind by an interrupted write.
#include <string>
#include <string_view>

#include "os/file_ops.hpp"

namespace vellumry::file_ops {

// "<target_name>.<uuid>.tmp" with a fresh version-4 UUID in lower case; fails only when
// the kernel's random source does.
OsResult<std::string> atomic_temp_name(std::string_view target_name);

// Whether `name` is such a temporary name: "<anything>.<uuid>.tmp" (".tmp" in any letter
// case, UUID digits in either case).
bool is_atomic_temp_name(std::string_view name);

// Whether `name` is exactly as atomic_temp_name writes it: ".tmp" and the UUID in lower
// case, the UUID of version 4. Only such a file can be one this program left, so only
// such a file is ever swept away.
bool is_own_atomic_temp_name(std::string_view name);

}  // namespace vellumry::file_ops
