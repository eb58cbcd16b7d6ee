/*
 * Works on the files below one open folder handle: relative paths are resolved beneath root_, and
 * changes are then made by name inside the parent folder found there. Renames, links and atomic
 * writes note the folder they touched in written_folders_, and flush_folders() must follow for
 * those names to be on disk. A batch goes through open_staging_folder(), prepare_staged(),
 * keep_staged() and commit_staged() in that order. move_file() and keep_copy() fall back on
 * copy_file(), which itself goes through write_file_atomic().
 */
#include "vault/notebook/notebook_folder.hpp"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>

#include "os/atomic_replace.hpp"
#include "os/fs_folder_ops.hpp"
#include "os/fs_listing.hpp"
#include "os/fs_sync.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/notebook/parallel_items.hpp"

namespace vellumry::vault {
namespace {

namespace ops = file_ops;

// A path that would leave the folder is refused by the kernel with EXDEV.
std::string error_text(const ops::OsError& error) {
  if (error.code == EXDEV) return kInvalidNotebookPath;
  return error.text();
}

std::filesystem::path parent_of(const std::filesystem::path& relative) { return relative.parent_path(); }

// Whether following the links of `relative` never ends (a link to itself, or a ring).
bool leads_in_a_loop(const ops::Handle& root, const std::filesystem::path& relative) {
  // A ring among the parent folders shows when the parent is opened; one at the last name shows
  // only when that name is looked at with links followed.
  auto parent = ops::open_folder_beneath(root, parent_of(relative));
  if (!parent) return parent.error().code == ELOOP;
  auto info = ops::info_in(*parent, relative.filename().string(), true);
  return !info && info.error().code == ELOOP;
}

// Pieces in which a file is copied when it cannot be renamed: a file of any size is
// never held whole.
constexpr std::size_t kCopyPiece = 1 << 20;

// Below this many renames per thread, a thread costs more than it saves.
constexpr std::size_t kRenamesPerThread = 64;

}  // namespace

Result<std::optional<NotebookFolder>> NotebookFolder::open_existing(const std::filesystem::path& folder) {
  auto root = ops::open_folder(folder);
  if (!root) {
    // A folder that is not there is an answer, not a failure; other errors are reported with the
    // folder's name.
    if (root.error().code == ENOENT) return std::optional<NotebookFolder>();
    return fail("The notebook folder \"" + folder.string() + "\" could not be opened: " + root.error().text());
  }
  return std::optional<NotebookFolder>(NotebookFolder(std::move(*root)));
}

Result<NotebookFolder> NotebookFolder::open_or_create(const std::filesystem::path& folder) {
  auto root = ops::create_folders(folder);
  if (!root) return fail(root.error().text());
  return NotebookFolder(std::move(*root));
}

Result<std::optional<std::string>> NotebookFolder::read_file(const std::filesystem::path& relative, std::uint64_t cap,
                                                             std::string_view shown_as) const {
  // The user can only fix what the sentence names.
  auto unreadable = [&](const ops::OsError& error) {
    return fail("The notebook file \"" + std::string(shown_as) + "\" could not be read: " + error.text());
  };
  auto opened = ops::open_for_reading_beneath(root_, relative);
  if (!opened) {
    if (opened.error().code == ENOENT) return std::optional<std::string>();
    if (opened.error().code == EXDEV || opened.error().code == ELOOP) {
      // Refused as leading out of the folder; a link that leads back to itself is said
      // to be one.
      if (leads_in_a_loop(root_, relative)) {
        return fail(ErrorKind::not_regular, "The notebook file \"" + std::string(shown_as) +
                                                "\" is a link that leads back to itself, so it cannot be read.");
      }
      if (opened.error().code == EXDEV) return fail(ErrorKind::outside_folder, kInvalidNotebookPath);
    }
    return unreadable(opened.error());
  }
  // The kind and size come from the opening itself, so they describe the file about to be read
  // even if its name is given to another file meanwhile.
  if (opened->info.kind != ops::FileKind::regular) {
    return fail("The notebook file \"" + std::string(shown_as) + "\" is not a regular file.");
  }
  const std::string too_large = "The notebook file \"" + std::string(shown_as) + "\" is too large to open.";
  if (opened->info.size > cap) return fail(ErrorKind::too_large, too_large);
  // The file may have grown since its size was taken, so the read is held to the cap too, and a
  // truncated read is refused like a file that was too large from the start.
  auto read = ops::read_up_to(opened->handle, cap, opened->info.size);
  if (!read) return unreadable(read.error());
  if (read->truncated) return fail(ErrorKind::too_large, too_large);
  return std::optional<std::string>(std::move(read->bytes));
}

Status NotebookFolder::write_file_atomic(const std::filesystem::path& relative, std::string_view bytes) {
  // The whole text goes to the sink as one piece, and the sink's own status is passed back, so a
  // failed write fails the replace.
  return write_file_atomic(relative, [bytes](const ops::PieceSink& sink) { return sink(bytes); });
}

Status NotebookFolder::write_file_atomic(const std::filesystem::path& relative, const ops::PieceProducer& produce) {
  const std::filesystem::path parent_path = parent_of(relative);
  auto parent = ops::create_folders_beneath(root_, parent_path);
  if (!parent) return fail(error_text(parent.error()));
  ops::ReplaceOptions options;
  options.flush_folder = false;  // flush_folders() flushes each folder once
  auto prepared = ops::prepare_replace_streamed(*parent, relative.filename().string(), produce, options);
  if (!prepared) return fail(prepared.error());
  if (auto replaced = ops::commit_replace(std::move(*prepared)); !replaced) return replaced;
  // Noted only once the rename is done, since that is what changes the folder's entries.
  written_folders_.insert(parent_path);
  return {};
}

// Discards what was kept but never committed. commit_staged() moves the list out before it
// renames, and moving a NotebookFolder empties the source's list, so a temporary file is not
// discarded by two owners. Each entry shares its folder's handle, which is therefore still open
// here.
NotebookFolder::Staged::~Staged() {
  for (auto& [folder, replace] : replaces) ops::discard_replace(std::move(replace));
}

Status NotebookFolder::open_staging_folder(const std::filesystem::path& relative_folder) {
  // Kept open for the staged replaces, which point at it.
  if (open_folders_.contains(relative_folder)) return {};
  auto created = ops::create_folders_beneath(root_, relative_folder);
  if (!created) return fail(error_text(created.error()));
  open_folders_.emplace(relative_folder, std::make_shared<const ops::Handle>(std::move(*created)));
  return {};
}

Result<ops::PreparedReplace> NotebookFolder::prepare_staged(const std::filesystem::path& relative,
                                                            std::string_view bytes) const {
  // Only looks the folder up, so many threads may do it at once as long as no
  // open_staging_folder() changes the map meanwhile. Paths are compared as spelled: a folder
  // opened as "a/b" is not found for a file given as "a/./b/n.md".
  auto parent = open_folders_.find(parent_of(relative));
  if (parent == open_folders_.end()) return fail("The note folder was not prepared for writing.");
  ops::ReplaceOptions options;
  options.flush_folder = false;  // flush_folders() flushes each folder once
  options.flush_file = false;    // commit_staged() flushes the file system once
  return ops::prepare_replace(*parent->second, relative.filename().string(), bytes, options);
}

// Changes the staged list and the folder set without a lock, so calls must not overlap. The folder
// must have been opened first, or at() throws.
void NotebookFolder::keep_staged(const std::filesystem::path& relative, ops::PreparedReplace prepared) {
  staged_.replaces.emplace_back(open_folders_.at(parent_of(relative)), std::move(prepared));
  written_folders_.insert(parent_of(relative));
}

Status NotebookFolder::commit_staged() {
  if (staged_.replaces.empty()) return {};
  // No rename may name a file whose bytes are not on the disk yet: every file system the
  // staged files lie on is flushed once (a note folder may be another mount).
  std::set<std::uint64_t> flushed_devices;
  for (const auto& [relative, folder] : open_folders_) {
    auto info = ops::info_of(*folder);
    // A failure in this loop leaves the batch staged with nothing renamed: commit_staged() can be
    // called again, or dropping the folder discards the files.
    if (!info) return fail(info.error().text());
    // With folders on devices 5, 5 and 9, the first and the third are flushed and the second is
    // skipped.
    if (!flushed_devices.insert(info->device).second) continue;
    if (auto synced = fs_sync::sync_file_system(*folder); !synced) return fail(synced.error().text());
  }
  // From here on the loop below owns the batch, and each entry is either renamed or discarded
  // there.
  auto replaces = std::move(staged_.replaces);
  staged_.replaces.clear();
  // Renamed on a few threads, each file replaced kept as an old copy so that nothing is
  // freed here. After a failure the renames not yet begun are given up.
  std::atomic<bool> failed{false};
  std::mutex lock;  // over first_error and old_copies_
  std::optional<std::pair<std::size_t, Error>> first_error;
  for_each_item(
      replaces.size(),
      [&]() -> ItemWork {
        return [&](std::size_t i) {
          auto& [folder, replace] = replaces[i];
          // The flag only saves work, so relaxed order is enough: a thread that sees it late does
          // one more rename. Files already renamed stay renamed.
          if (failed.load(std::memory_order_relaxed)) return ops::discard_replace(std::move(replace));
          // Taken before the replace is moved away, because the replaced file is afterwards kept
          // under this name.
          std::string temp_name = replace.temp_name();
          auto renamed = ops::commit_replace_keeping_old(std::move(replace));
          std::lock_guard hold(lock);
          if (!renamed) {
            failed = true;
            // Threads may fail in any order, so the lowest index wins: failures at 7 and then 3
            // report the one at 3.
            if (!first_error || first_error->first > i) first_error.emplace(i, renamed.error());
          } else if (*renamed) {
            old_copies_.keep(folder, std::move(temp_name));
          }
        };
      },
      kRenamesPerThread);
  if (first_error) return fail(first_error->second);
  return {};
}

Status NotebookFolder::flush_folders() {
  for (const auto& relative : written_folders_) {
    auto folder = ops::open_folder_beneath(root_, relative);
    if (!folder) return fail(error_text(folder.error()));
    if (auto flushed = ops::flush(*folder); !flushed) return fail(flushed.error().text());
  }
  // Reached only when every folder was flushed; after a failure the whole set stays, and the next
  // call flushes all of it again.
  written_folders_.clear();
  return {};
}

std::optional<ops::FileInfo> NotebookFolder::file_info(const std::filesystem::path& relative) const {
  auto parent = ops::open_folder_beneath(root_, parent_of(relative));
  if (!parent) return std::nullopt;
  auto found = ops::info_in(*parent, relative.filename().string(), false);
  if (!found) return std::nullopt;
  return *found;
}

bool NotebookFolder::same_file(const std::filesystem::path& a, const std::filesystem::path& b) const {
  auto first = file_info(a);
  auto second = file_info(b);
  // Both must be found, so two missing paths do not count as one file.
  return first && second && first->same_file(*second);
}

Status NotebookFolder::remove_file(const std::filesystem::path& relative) const {
  auto parent = ops::open_folder_beneath(root_, parent_of(relative));
  if (!parent) return fail(error_text(parent.error()));
  if (auto removed = ops::unlink_in(*parent, relative.filename().string()); !removed) {
    return fail(removed.error().text());
  }
  return {};
}

Status NotebookFolder::move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto source_folder = ops::open_folder_beneath(root_, parent_of(from));
  if (!source_folder) return fail(error_text(source_folder.error()));
  auto target_folder = ops::create_folders_beneath(root_, parent_of(to));
  if (!target_folder) return fail(error_text(target_folder.error()));
  const std::string from_name = from.filename().string();
  auto renamed = ops::rename_between(*source_folder, from_name, *target_folder, to.filename().string());
  if (renamed) {
    // One folder lost a name and the other gained one, so both need the flush.
    written_folders_.insert(parent_of(from));
    written_folders_.insert(parent_of(to));
    return {};
  }
  // Both folders were already resolved beneath the root, so EXDEV here means two file systems, not
  // a path leading out as in error_text().
  if (renamed.error().code != EXDEV) return fail(renamed.error().text());
  // Another file system below the notebook folder: copied in pieces, then removed.
  if (auto copied = copy_file(from, to); !copied) return copied;
  // The copy's name must be on disk before the original goes, or a power loss could take both.
  // This flush empties the set, so the source folder is noted again after the removal.
  if (auto flushed = flush_folders(); !flushed) return flushed;
  if (auto removed = ops::unlink_in(*source_folder, from_name); !removed) return fail(removed.error().text());
  written_folders_.insert(parent_of(from));
  return {};
}

Status NotebookFolder::copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto source = ops::open_for_reading_beneath(root_, from);
  if (!source) return fail(error_text(source.error()));
  // A FIFO or a device may never come to an end, so only a regular file is copied.
  if (source->info.kind != ops::FileKind::regular) return fail(error_text(ops::OsError{EINVAL}));
  return write_file_atomic(to, [&](const ops::PieceSink& sink) -> Status {
    // One buffer is refilled for every piece, so the sink must be done with a piece when it
    // returns. With full reads a file of 2.5 MiB arrives as 1, 1 and 0.5 MiB; a short read hands
    // over only the bytes it got, and a read of 0 bytes is the end.
    std::string piece(kCopyPiece, '\0');
    for (;;) {
      auto got = ops::read_some(source->handle, piece.data(), piece.size());
      if (!got) return fail(got.error().text());
      if (*got == 0) return {};
      if (auto taken = sink(std::string_view(piece.data(), *got)); !taken) return taken;
    }
  });
}

Status NotebookFolder::keep_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto source_folder = ops::open_folder_beneath(root_, parent_of(from));
  if (!source_folder) return fail(error_text(source_folder.error()));
  auto target_folder = ops::create_folders_beneath(root_, parent_of(to));
  if (!target_folder) return fail(error_text(target_folder.error()));
  auto linked = ops::link_between(*source_folder, from.filename().string(), *target_folder, to.filename().string());
  if (linked) {
    written_folders_.insert(parent_of(to));
    return {};
  }
  const int code = linked.error().code;
  // These codes mean that no link can be made between the two places, for which a copy will do.
  // Others fail here, among them EEXIST for a name already taken, which copy_file() would replace.
  if (code != EXDEV && code != EPERM && code != EOPNOTSUPP && code != EMLINK) return fail(linked.error().text());
  return copy_file(from, to);
}

std::optional<std::filesystem::path> NotebookFolder::other_name_in(const std::filesystem::path& relative,
                                                                   const std::filesystem::path& relative_folder) const {
  auto file = file_info(relative);
  if (!file || file->kind != ops::FileKind::regular) return std::nullopt;
  auto folder = ops::open_folder_beneath(root_, relative_folder);
  if (!folder) return std::nullopt;
  auto entries = fs_listing::list_entries(*folder);
  if (!entries) return std::nullopt;
  for (const auto& entry : *entries) {
    if (entry.kind != ops::FileKind::regular) continue;
    auto info = ops::info_in(*folder, entry.name, false);
    // The file itself may lie in this folder, so its own path is passed over. If "a.md" and
    // "kept/a.md" are one file, asking for "a.md" in "kept" gives "kept/a.md". An entry that went
    // since the listing has no info and is skipped.
    if (info && info->same_file(*file) && !paths_equal(relative_folder / entry.name, relative)) {
      return relative_folder / entry.name;
    }
  }
  return std::nullopt;
}

void NotebookFolder::remove_empty_folders(const std::filesystem::path& relative_folder) const {
  const std::filesystem::path program_folder = notebook_index_relative().parent_path();
  // "Work/2024/Q1" is tried first, then "Work/2024", then "Work", whose parent is the empty path
  // that ends the walk.
  for (auto folder = relative_folder.lexically_normal(); folder.has_filename(); folder = folder.parent_path()) {
    // The path is normalised before its first part is compared, so "x/../.quorvale/y" is seen as
    // ".quorvale/y" and left alone.
    if (folder.is_absolute() || *folder.begin() == program_folder || *folder.begin() == "..") return;
    if (folder.filename() == "." || folder.filename() == "..") return;
    auto parent = ops::open_folder_beneath(root_, folder.parent_path());
    if (!parent) return;
    // A folder that stays keeps its parents from being empty, so there is no use in going further
    // up.
    if (!fs_folder_ops::remove_empty_folder_in(*parent, folder.filename().string())) return;
  }
}

}  // namespace vellumry::vault
