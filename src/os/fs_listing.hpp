#pragma once
// Reading folders entry by entry without following links: each entry's metadata comes
// from lstat, and sub-folders are opened relative to their parent with O_NOFOLLOW, so a
// walk can never leave the tree it started in.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "os/file_ops.hpp"

namespace vellumry::fs_listing {

struct Entry {
  std::string name;
  file_ops::FileKind kind = file_ops::FileKind::other;  // a link is `link`, never its target
  std::uint64_t size = 0;
  std::int64_t modified_ms = 0;  // last write, milliseconds since the Unix epoch
  unsigned mode = 0;             // permission bits
};

// Opens a folder named by the caller (links on the way followed: the user named it).
file_ops::OsResult<file_ops::Handle> open_folder(const std::filesystem::path& path);

// Opens the sub-folder `name` of `parent`; a link there fails (ELOOP or ENOTDIR).
file_ops::OsResult<file_ops::Handle> open_child_folder(const file_ops::Handle& parent, const std::string& name);

// Opens the folder reached from `root` through `parts`, one sub-folder at a time as
// open_child_folder does: a link on the way fails (ELOOP or ENOTDIR). No parts: `root`
// opened again.
file_ops::OsResult<file_ops::Handle> open_descendant_folder(const file_ops::Handle& root,
                                                            const std::vector<std::string>& parts);

// Every entry of the folder in the order the file system lists them ("." and ".."
// left out). An entry that vanishes between the listing and its lstat is left out.
file_ops::OsResult<std::vector<Entry>> list_entries(const file_ops::Handle& folder);

// Whether the folder holds at least one entry; reads no further than the first.
file_ops::OsResult<bool> has_entries(const std::filesystem::path& folder);

// Opens the regular file `name` of `parent` for reading, never through a link and never
// blocking on a FIFO; anything but a regular file answers kind != regular and no handle.
file_ops::OsResult<file_ops::OpenedFile> open_child_for_reading(const file_ops::Handle& parent,
                                                                const std::string& name);

}  // namespace vellumry::fs_listing
