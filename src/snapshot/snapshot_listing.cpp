/*
 * Lists the files a snapshot copies by walking the notebook depth first, with a stack of open
 * folders instead of recursion. Every entry passes the kind, temporary-name and taken() checks
 * before it is added with its listed size. Things that vanish during the walk are passed over, but
 * other errors fail the whole listing, so that an incomplete list is not mistaken for the full
 * one.
 */
#include "snapshot/snapshot_listing.hpp"

#include <cerrno>
#include <string>

#include "common/utf8_text.hpp"
#include "files/atomic_write.hpp"
#include "os/fs_listing.hpp"
#include "vault/encrypted/plaintext_files.hpp"

namespace vellumry::snapshot {
namespace {

using file_ops::FileKind;

// One open folder of the walk. Its handle stays open until its entries are done, because
// subfolders are opened relative to it.
struct Frame {
  file_ops::Handle folder;
  std::filesystem::path relative;
  std::vector<fs_listing::Entry> entries;
  std::size_t next = 0;
};

// The slash and the start of the path both matter: ".quorvale-old/a" and "sub/.quorvale/a" do not
// match, while ".Quorvale/a" does.
bool inside_quorvale(const std::string& relative_text) { return ascii_lower(relative_text).starts_with(".quorvale/"); }

bool taken(const fs_listing::Entry& entry, const std::filesystem::path& relative, bool encrypted) {
  const std::string relative_text = relative.generic_string();
  const bool in_quorvale = inside_quorvale(relative_text);
  if (!encrypted) return in_quorvale || ascii_lower(entry.name).ends_with(".md");
  // An encrypted notebook gives only files under .quorvale, and of those not the ones
  // is_notebook_file names.
  return in_quorvale && !vault::is_notebook_file(entry.name, relative_text);
}

// The folder's entries; nullopt when it is gone.
Result<std::optional<std::vector<fs_listing::Entry>>> entries_of(const file_ops::Handle& folder) {
  auto entries = fs_listing::list_entries(folder);
  if (!entries) {
    if (entries.error().code == ENOENT) return std::optional<std::vector<fs_listing::Entry>>();
    return fail(entries.error().text());
  }
  return std::optional(std::move(*entries));
}

}  // namespace

std::string snapshot_path_text(const std::filesystem::path& relative) {
  return decode_utf8_lossy(relative.generic_string());
}

Result<std::vector<SnapshotFile>> list_snapshot_files(const std::filesystem::path& notebook, bool encrypted) {
  std::vector<SnapshotFile> files;
  auto root = fs_listing::open_folder(notebook);
  if (!root) {
    // A notebook that does not exist gives an empty list, which attempt_copy records as "empty".
    if (root.error().code == ENOENT) return files;
    return fail(root.error().text());
  }
  auto root_entries = entries_of(*root);
  if (!root_entries) return fail(root_entries.error());
  if (!*root_entries) return files;

  std::vector<Frame> stack;
  stack.push_back(Frame{std::move(*root), {}, std::move(**root_entries)});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    // The position moves on before any descent, so the walk resumes at the next entry once the
    // subfolder is popped.
    const fs_listing::Entry& entry = top.entries[top.next++];
    const std::filesystem::path relative = top.relative / entry.name;
    if (entry.kind == FileKind::folder) {
      auto child = fs_listing::open_child_folder(top.folder, entry.name);
      if (!child) {
        if (child.error().code == ENOENT) continue;
        // Replaced by a link since it was listed: passed over like any link.
        if (child.error().code == ELOOP || child.error().code == ENOTDIR) continue;
        return fail(child.error().text());
      }
      auto child_entries = entries_of(*child);
      if (!child_entries) return fail(child_entries.error());
      // push_back may move the frames, so `top` must not be used after it.
      if (*child_entries) stack.push_back(Frame{std::move(*child), relative, std::move(**child_entries)});
      continue;
    }
    // Links are never taken nor entered; pipes, sockets and devices hold no notes.
    if (entry.kind != FileKind::regular) continue;
    // Must come before taken(), which accepts any name under .quorvale when the notebook is not
    // encrypted.
    if (is_atomic_temp_name(decode_utf8_lossy(entry.name))) continue;
    if (!taken(entry, relative, encrypted)) continue;
    files.push_back(SnapshotFile{relative, entry.size});
  }
  return files;
}

}  // namespace vellumry::snapshot
