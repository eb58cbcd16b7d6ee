#pragma once
// Swapping a new executable into place while keeping the old one, such that the
// target's name holds a whole program at every instant and a power loss after the
// answer keeps the swap.
#include <string>

#include "os/file_ops.hpp"

namespace vellumry::platform {

// In `folder`: the current `target` gets a second name, that name becomes `backup`
// (replacing an older backup), `replacement` is renamed over `target`, the folder is
// flushed. Where the file system refuses hard links, the two files are exchanged in one
// step and the old one is then renamed to `backup`. A failure before the last rename
// leaves `target` untouched.
file_ops::OsResult<void> swap_in_with_backup(const file_ops::Handle& folder, const std::string& replacement,
                                             const std::string& target, const std::string& backup);

}  // namespace vellumry::platform
