#pragma once
// Removing a folder with everything in it. The walk keeps its own stack (a deep tree
// cannot overflow the thread's) and never follows a link: a link is removed itself.
#include <filesystem>

#include "os/file_ops.hpp"

namespace vellumry::fs_remove_tree {

// Removes `folder` and its contents; nothing at that path counts as removed, and a link
// or file there is removed itself. Stops at the first failure, whose error it answers.
file_ops::OsResult<void> remove_folder_tree(const std::filesystem::path& folder);

}  // namespace vellumry::fs_remove_tree
