#pragma once
// Folder operations that the file-operation layer leaves out: creating a folder only
// when its name is free, removing an empty one, and setting a folder's permissions.
#include <string>

#include "os/file_ops.hpp"

namespace vellumry::fs_folder_ops {

// Creates `name` in `parent`; an existing entry of that name fails with EEXIST.
file_ops::OsResult<void> create_new_folder_in(const file_ops::Handle& parent, const std::string& name,
                                              unsigned mode = 0777);

// Removes the empty folder `name` of `parent`.
file_ops::OsResult<void> remove_empty_folder_in(const file_ops::Handle& parent, const std::string& name);

// Sets the permission bits of the folder `name` of `parent`; a link there is refused.
file_ops::OsResult<void> set_folder_mode_in(const file_ops::Handle& parent, const std::string& name, unsigned mode);

}  // namespace vellumry::fs_folder_ops
