/*
 * Deletes a folder and everything below it, depth first, with an explicit stack instead of
 * recursion. Each folder is emptied of non-folders by clear_files when it is opened, then its
 * sub-folders are handled one by one, and it is removed once none are pending. Entries that have
 * already disappeared count as removed; any other failure ends the walk and leaves the rest in
 * place.
 */
#include "os/fs_remove_tree.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include "os/fs_folder_ops.hpp"
#include "os/fs_listing.hpp"

namespace vellumry::fs_remove_tree {
namespace {

using file_ops::FileKind;
using file_ops::Handle;
using file_ops::OsError;

// One level of the walk. Its descriptor stays open until the folder's sub-folders are done, so
// open descriptors grow with the depth of the tree.
struct Frame {
  Handle folder;
  std::string name;                  // its name in the folder below it on the stack
  std::vector<std::string> pending;  // sub-folders still to remove
};

bool gone(const OsError& error) { return error.code == ENOENT; }

// Unlinks every entry that is not a folder and answers the sub-folders.
file_ops::OsResult<std::vector<std::string>> clear_files(const Handle& folder) {
  // The listing is complete before the first unlink, so removals can't disturb the directory
  // stream.
  auto entries = fs_listing::list_entries(folder);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> folders;
  for (const auto& entry : *entries) {
    if (entry.kind == FileKind::folder) {
      folders.push_back(entry.name);
      continue;
    }
    if (auto removed = file_ops::unlink_in(folder, entry.name); !removed && !gone(removed.error())) {
      return std::unexpected(removed.error());
    }
  }
  return folders;
}

}  // namespace

file_ops::OsResult<void> remove_folder_tree(const std::filesystem::path& folder) {
  // A trailing slash leaves the filename empty, so "a/b/" is cut to "a/b" before it is split into
  // parent "a" and name "b". "/" has no relative part, stops the loop and is refused below for its
  // empty name.
  std::filesystem::path target = folder;
  while (target.has_relative_path() && target.filename().empty()) target = target.parent_path();
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return std::unexpected(OsError{EINVAL});
  auto parent = fs_listing::open_folder(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
  if (!parent) {
    if (gone(parent.error())) return {};
    return std::unexpected(parent.error());
  }
  auto info = file_ops::info_in(*parent, name, /*follow_link=*/false);
  if (!info) {
    if (gone(info.error())) return {};
    return std::unexpected(info.error());
  }
  // A link given as the target is itself unlinked; what it points to stays.
  if (info->kind != FileKind::folder) {
    if (auto removed = file_ops::unlink_in(*parent, name); !removed && !gone(removed.error())) {
      return std::unexpected(removed.error());
    }
    return {};
  }

  auto root = fs_listing::open_child_folder(*parent, name);
  if (!root) return gone(root.error()) ? file_ops::OsResult<void>{} : std::unexpected(root.error());
  std::vector<Frame> stack;
  {
    auto subfolders = clear_files(*root);
    if (!subfolders) return std::unexpected(subfolders.error());
    stack.push_back(Frame{std::move(*root), name, std::move(*subfolders)});
  }
  while (!stack.empty()) {
    // `top` refers into the vector, so push_back may invalidate it; the loop starts over after
    // each push and fetches it again.
    Frame& top = stack.back();
    if (!top.pending.empty()) {
      std::string child_name = std::move(top.pending.back());
      top.pending.pop_back();
      auto child = fs_listing::open_child_folder(top.folder, child_name);
      if (!child) {
        if (gone(child.error())) continue;
        return std::unexpected(child.error());
      }
      auto subfolders = clear_files(*child);
      if (!subfolders) return std::unexpected(subfolders.error());
      stack.push_back(Frame{std::move(*child), std::move(child_name), std::move(*subfolders)});
      continue;
    }
    // The name is moved out before pop_back destroys the frame. For t/x/y the stack grows to t, x,
    // y; then y is removed from x, x from t, and t, with the stack empty, from `parent`.
    const std::string done = std::move(top.name);
    stack.pop_back();
    const Handle& below = stack.empty() ? *parent : stack.back().folder;
    // Fails if something was added to the folder after it was cleared, as only an empty one can be
    // removed.
    if (auto removed = fs_folder_ops::remove_empty_folder_in(below, done); !removed && !gone(removed.error())) {
      return std::unexpected(removed.error());
    }
  }
  return {};
}

}  // namespace vellumry::fs_remove_tree
