#pragma once
// Copying one open file into another inside the kernel, without passing the bytes
// through this process.
#include "os/file_ops.hpp"

namespace vellumry::platform {

// Copies `source` from its current offset to its end into `destination`; falls back to
// reads and writes where the file systems cannot copy directly.
file_ops::OsResult<void> copy_file_contents(const file_ops::Handle& source, const file_ops::Handle& destination);

}  // namespace vellumry::platform
