/*
 * Reads, writes and removes notebook files relative to one open handle on the notebook folder. A
 * write replaces its target by renaming a finished temporary file over it and records the parent
 * folder. After a group of writes the caller runs flush_folders, which flushes the recorded
 * folders so that the renames, and not just the file contents, reach the disk.
 */
#include "vault/notebook_folder.hpp"

#include <cerrno>

#include "files/atomic_write.hpp"
#include "vault/notebook_paths.hpp"

namespace vellumry::vault {
namespace {

namespace ops = file_ops;

// A path that would leave the folder is refused by the kernel with EXDEV.
std::string error_text(const ops::OsError& error) {
  if (error.code == EXDEV) return kInvalidNotebookPath;
  return error.text();
}

std::filesystem::path parent_of(const std::filesystem::path& relative) { return relative.parent_path(); }

}  // namespace

Result<std::optional<NotebookFolder>> NotebookFolder::open_existing(const std::filesystem::path& folder) {
  auto root = ops::open_folder(folder);
  if (!root) {
    // Only a missing folder gives the empty answer. Other failures stay errors, so an unreadable
    // notebook is not mistaken for one that does not exist yet.
    if (root.error().code == ENOENT) return std::optional<NotebookFolder>();
    return fail(root.error().text());
  }
  return std::optional<NotebookFolder>(NotebookFolder(std::move(*root)));
}

Result<NotebookFolder> NotebookFolder::open_or_create(const std::filesystem::path& folder) {
  auto root = ops::create_folders(folder);
  if (!root) return fail(root.error().text());
  return NotebookFolder(std::move(*root));
}

Result<std::optional<std::string>> NotebookFolder::read_file(const std::filesystem::path& relative,
                                                             std::uint64_t cap, std::string_view shown_as) const {
  auto opened = ops::open_for_reading_beneath(root_, relative);
  if (!opened) {
    if (opened.error().code == ENOENT) return std::optional<std::string>();
    return fail(error_text(opened.error()));
  }
  if (opened->info.kind != ops::FileKind::regular) {
    return fail("The notebook file \"" + std::string(shown_as) + "\" is not a regular file.");
  }
  const std::string too_large = "The notebook file \"" + std::string(shown_as) + "\" is too large to open.";
  // The reported size refuses a large file before any of it is read. The file can still grow
  // before or during the read, so the truncation check below is needed as well.
  if (opened->info.size > cap) return fail(too_large);
  auto read = ops::read_up_to(opened->handle, cap);
  if (!read) return fail(read.error().text());
  if (read->truncated) return fail(too_large);
  return std::optional<std::string>(std::move(read->bytes));
}

Status NotebookFolder::write_file_atomic(const std::filesystem::path& relative, std::string_view bytes) {
  const std::filesystem::path parent_path = parent_of(relative);
  auto parent = ops::create_folders_beneath(root_, parent_path);
  if (!parent) return fail(error_text(parent.error()));
  const std::string name = relative.filename().string();
  // The temporary file is made in the target's own folder, since a rename is atomic only within
  // one file system.
  auto temp_name = atomic_temp_name(name);
  if (!temp_name) return fail(temp_name.error());
  auto file = ops::create_new_file(*parent, *temp_name, 0666);
  if (!file) return fail(error_text(file.error()));
  // The rename puts a new file in place of the old one, mode included, so the old file's mode is
  // copied over first. Without a regular file there, the mode given at creation stands.
  if (auto existing = ops::info_in(*parent, name, false); existing && existing->kind == ops::FileKind::regular) {
    if (auto kept = ops::set_mode(*file, existing->mode); !kept) return fail(kept.error().text());
  }
  if (auto written = ops::write_all(*file, bytes); !written) return fail(written.error().text());
  // The bytes must be on disk before the rename; otherwise a crash could leave the real name on an
  // empty or partial file.
  if (auto flushed = ops::flush(*file); !flushed) return fail(flushed.error().text());
  // Some file systems report a failed write only at close, so this too must succeed before the old
  // file is replaced.
  if (auto closed = file->close(); !closed) return fail(closed.error().text());
  if (auto renamed = ops::rename_in(*parent, *temp_name, name); !renamed) return fail(renamed.error().text());
  written_folders_.insert(parent_path);
  return {};
}

// The list is cleared only when every folder has been flushed; after a failure it stays whole and
// the next call goes through all of it again.
Status NotebookFolder::flush_folders() {
  for (const auto& relative : written_folders_) {
    auto folder = ops::open_folder_beneath(root_, relative);
    if (!folder) return fail(error_text(folder.error()));
    if (auto flushed = ops::flush(*folder); !flushed) return fail(flushed.error().text());
  }
  written_folders_.clear();
  return {};
}

// Asks the file system instead of comparing text, so two spellings can prove to be one file, as
// where letter case is ignored. If either cannot be looked up the answer is false, which therefore
// does not prove that two files exist.
bool NotebookFolder::same_file(const std::filesystem::path& a, const std::filesystem::path& b) const {
  auto info = [&](const std::filesystem::path& relative) -> std::optional<ops::FileInfo> {
    auto parent = ops::open_folder_beneath(root_, parent_of(relative));
    if (!parent) return std::nullopt;
    auto found = ops::info_in(*parent, relative.filename().string(), false);
    if (!found) return std::nullopt;
    return *found;
  };
  auto first = info(a);
  auto second = info(b);
  return first && second && first->same_file(*second);
}

// Does not add to written_folders_, so flush_folders does not cover a removal by itself.
Status NotebookFolder::remove_file(const std::filesystem::path& relative) const {
  auto parent = ops::open_folder_beneath(root_, parent_of(relative));
  if (!parent) return fail(error_text(parent.error()));
  if (auto removed = ops::unlink_in(*parent, relative.filename().string()); !removed) {
    return fail(removed.error().text());
  }
  return {};
}

}  // namespace vellumry::vault
