/*
 * Walks a notebook folder and returns its subfolders and the SHA-256 of its regular files, keyed
 * by path relative to the root. The walk is depth first over a stack of open folders and gives no
 * partial result: the first link, special file or system error ends it with a message. Temporary
 * files of atomic writes and the notebook's lock file are passed over. A separate check tells a
 * missing folder from an empty or filled one.
 */
#include "location/notebook_inventory.hpp"

#include <cerrno>

#include "common/utf8_text.hpp"
#include "files/atomic_write.hpp"
#include "files/hashed_copy.hpp"
#include "files/notebook_lock_name.hpp"
#include "location/notebook_location.hpp"
#include "os/fs_listing.hpp"

namespace vellumry::location {
namespace {

using file_ops::FileKind;

constexpr const char* kLinked = "Move linked files out of your notebook first: ";
constexpr const char* kSpecial = "Move pipes, sockets and device files out of your notebook first: ";

struct Frame {
  file_ops::Handle folder;
  std::filesystem::path relative;
  std::vector<fs_listing::Entry> entries;
  std::size_t next = 0;
};

Result<std::vector<fs_listing::Entry>> entries_of(const file_ops::Handle& folder) {
  auto entries = fs_listing::list_entries(folder);
  if (!entries) return fail(entries.error().text());
  return std::move(*entries);
}

// The kind is tested again on the opened handle, because the entry may have been replaced since
// the listing; the hash is then taken from that same handle.
Result<std::string> digest_of(const file_ops::Handle& folder, const fs_listing::Entry& entry,
                              const std::filesystem::path& relative) {
  auto opened = fs_listing::open_child_for_reading(folder, entry.name);
  if (!opened) return fail(opened.error().text());
  if (opened->info.kind == FileKind::link) return fail(kLinked + path_text(relative));
  if (opened->info.kind == FileKind::folder) return fail(file_ops::OsError{EISDIR}.text());
  if (opened->info.kind != FileKind::regular) return fail(kSpecial + path_text(relative));
  return sha256_of_open_file(opened->handle);
}

}  // namespace

std::string path_text(const std::filesystem::path& path) { return decode_utf8_lossy(path.string()); }

Result<NotebookInventory> inventory_notebook_tree(const std::filesystem::path& root) {
  NotebookInventory inventory;
  auto root_folder = fs_listing::open_folder(root);
  if (!root_folder) return fail(root_folder.error().text());
  auto root_entries = entries_of(*root_folder);
  if (!root_entries) return fail(root_entries.error());

  std::vector<Frame> stack;
  stack.push_back(Frame{std::move(*root_folder), {}, std::move(*root_entries)});
  while (!stack.empty()) {
    // `top` refers into the stack, so the push_back below can leave it dangling; nothing may use
    // it after that point in the same pass.
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const fs_listing::Entry entry = top.entries[top.next++];
    const std::filesystem::path relative = top.relative / entry.name;
    if (entry.kind == FileKind::link) return fail(kLinked + path_text(relative));
    if (entry.kind == FileKind::folder) {
      // A parent is listed before its children, a before a/b, so the folders can be created in
      // list order.
      inventory.folders.push_back(relative);
      auto child = fs_listing::open_child_folder(top.folder, entry.name);
      if (!child) {
        // Replaced by a link since it was listed.
        if (child.error().code == ELOOP) return fail(kLinked + path_text(relative));
        return fail(child.error().text());
      }
      auto child_entries = entries_of(*child);
      if (!child_entries) return fail(child_entries.error());
      stack.push_back(Frame{std::move(*child), relative, std::move(*child_entries)});
      continue;
    }
    if (is_atomic_temp_name(decode_utf8_lossy(entry.name))) continue;
    if (top.relative == kNotebookLockFolder && entry.name == kNotebookLockName) continue;
    if (entry.kind != FileKind::regular) return fail(kSpecial + path_text(relative));
    auto digest = digest_of(top.folder, entry, relative);
    if (!digest) return fail(digest.error());
    // The key keeps the path as the system spells it; the lossy UTF-8 form serves only messages
    // and the temporary-name test.
    inventory.files.emplace(relative.string(), std::move(*digest));
  }
  return inventory;
}

Result<FolderState> folder_state(const std::filesystem::path& folder) {
  auto any = fs_listing::has_entries(folder);
  if (!any) {
    // Absence is an answer here, not an error; other failures, such as a lack of permission, are
    // passed on as text.
    if (any.error().code == ENOENT) return FolderState::Missing;
    return fail(any.error().text());
  }
  return *any ? FolderState::NotEmpty : FolderState::Empty;
}

}  // namespace vellumry::location
