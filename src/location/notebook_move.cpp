/*
 * Settles where a notebook may go, then copies it there and records the new place. The work
 * happens in a staging folder beside the target: files are copied, read back and compared by
 * digest, and the source is inventoried a second time before one rename puts the copy in place.
 * The location file is written last, so a failure before that leaves the old folder as the
 * recorded one. Nothing here locks the source; changes made during the copy are found by comparing
 * the two inventories.
 */
#include "location/notebook_move.hpp"

#include <cerrno>

#include "common/utf8_text.hpp"
#include "crypto/uuid.hpp"
#include "files/hashed_copy.hpp"
#include "location/move_staging.hpp"
#include "location/notebook_location.hpp"
#include "os/file_ops.hpp"
#include "os/fs_folder_ops.hpp"
#include "os/fs_query.hpp"
#include "os/fs_remove_tree.hpp"
#include "os/fs_sync.hpp"

namespace vellumry::location {
namespace {

namespace ops = file_ops;

constexpr const char* kAlreadyHere = "Your notebook is already in this folder.";
constexpr const char* kInsideCurrent = "Choose a folder outside your current notebook.";
constexpr const char* kContainsCurrent = "Choose a folder that does not contain your current notebook.";
constexpr const char* kNotAbsolute = "Choose a folder for your notebook.";
constexpr const char* kNotText =
    "This folder's path is not valid text, so it cannot be remembered. Choose another folder.";
constexpr const char* kFoldersNotAbsolute = "Notebook folders must be absolute paths.";
constexpr const char* kIncomplete = "The copy is incomplete. Your notebook was not moved.";
// Starts with a space because the file's relative path is put in front of it.
constexpr const char* kCopiedWrong = " did not copy correctly. Your notebook was not moved.";
constexpr const char* kChanged = "Files changed in your notebook during the move. Nothing was switched; try again.";

std::string holds_files(const std::filesystem::path& target) {
  return path_text(target) + " already contains files. Choose an empty folder.";
}

// The path without trailing separators ("/" stays "/").
std::filesystem::path trimmed(const std::filesystem::path& path) {
  // A trailing "/" would spoil the later split into parent and name: "/a/b/" has the parent "/a/b"
  // and an empty file name.
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The notebook folder itself may be reached through a link the user made.
Result<bool> folder_present(const std::filesystem::path& path) {
  auto info = fs_query::path_info(path, /*follow_link=*/true);
  if (info) return true;
  if (info.error().code == ENOENT) return false;
  return fail(info.error().text());
}

// The source's inventory; an empty one when the folder does not exist.
Result<NotebookInventory> source_inventory(const std::filesystem::path& source) {
  auto present = folder_present(source);
  if (!present) return fail(present.error());
  // A missing source moves as an empty notebook. The second inventory comes through here too, so a
  // source with files that vanishes during the copy shows up as changed.
  if (!*present) return NotebookInventory{};
  return inventory_notebook_tree(source);
}

Status copy_file(const ops::Handle& source_root, const ops::Handle& staging_root, const std::string& relative_text) {
  const std::filesystem::path relative(relative_text);
  auto source = ops::open_for_reading_beneath(source_root, relative);
  if (!source) return fail(source.error().text());
  // The kind is checked again on the opened file, since the entry may have been replaced after the
  // inventory.
  if (source->info.kind != ops::FileKind::regular) return fail(path_text(relative) + kCopiedWrong);
  auto folder = ops::create_folders_beneath(staging_root, relative.parent_path());
  if (!folder) return fail(folder.error().text());
  // Created for the owner alone, so nobody else can open a half-written private file. The final
  // mode is set after the content, and the mask drops the set-user-ID, set-group-ID and sticky
  // bits: 04755 becomes 0755.
  auto copy = ops::create_new_file(*folder, relative.filename().string(), 0600);
  if (!copy) return fail(copy.error().text());
  if (auto copied = copy_hashing(source->handle, *copy); !copied) return fail(copied.error());
  // The copy keeps the permissions of its original (a private file stays private).
  if (auto kept = ops::set_mode(*copy, source->info.mode & 0777); !kept) return fail(kept.error().text());
  // Closed by hand because closing can still report a write error, which would otherwise be lost.
  if (auto closed = copy->close(); !closed) return fail(closed.error().text());
  return {};
}

}  // namespace

Result<std::filesystem::path> choose_notebook_folder(const std::filesystem::path& current,
                                                     const std::filesystem::path& picked) {
  if (!picked.is_absolute()) return fail(kNotAbsolute);
  const std::filesystem::path folder = trimmed(absolute_path_form(picked));
  if (same_folder(folder, current)) return fail(kAlreadyHere);
  if (folder_contains(current, folder)) return fail(kInsideCurrent);
  auto picked_state = folder_state(folder);
  if (!picked_state) return fail(picked_state.error());
  // From here on the checks concern the target, which may be a sub-folder of the picked one, so
  // the comparisons with the current notebook are repeated. If "/data" is picked while the
  // notebook is "/data/Zorth Notes", only the second round sees that it is already there.
  const std::filesystem::path target = *picked_state == FolderState::NotEmpty ? folder / kDefaultNotebookName : folder;
  if (same_folder(target, current)) return fail(kAlreadyHere);
  if (folder_contains(current, target)) return fail(kInsideCurrent);
  // Asked of the target only: picking "/home/u" while the notebook is "/home/u/notes" is fine, as
  // the target becomes "/home/u/Zorth Notes" next to it.
  if (folder_contains(target, current)) return fail(kContainsCurrent);
  auto target_state = folder_state(target);
  if (!target_state) return fail(target_state.error());
  if (*target_state == FolderState::NotEmpty) return fail(holds_files(target));
  // The location file stores text; a path that is not valid text cannot be kept there.
  if (!is_valid_utf8(target.string())) return fail(kNotText);
  return target;
}

Status copy_notebook_verified(const NotebookInventory& inventory, const std::filesystem::path& staging,
                              const std::filesystem::path& source, const std::filesystem::path& target) {
  {
    // The enclosing block ends the life of the folder handles before the staging folder is walked
    // and renamed.
    auto staging_root = ops::open_folder(staging);
    if (!staging_root) return fail(staging_root.error().text());
    // Folders are made from their own list, as copying files alone would lose the empty ones.
    for (const auto& folder : inventory.folders) {
      if (auto made = ops::create_folders_beneath(*staging_root, folder); !made) return fail(made.error().text());
    }
    // An empty list may stand for a source that does not exist, so the source is opened only when
    // there is a file to copy.
    if (!inventory.files.empty()) {
      auto source_root = ops::open_folder(source);
      if (!source_root) return fail(source_root.error().text());
      for (const auto& [relative, digest] : inventory.files) {
        if (auto copied = copy_file(*source_root, *staging_root, relative); !copied) return copied;
      }
    }
    // One flush of the file system puts every copy on disk before anything is switched.
    if (auto synced = fs_sync::sync_file_system(*staging_root); !synced) return fail(synced.error().text());
  }

  auto copied = inventory_notebook_tree(staging);
  if (!copied) return fail(copied.error());
  // Equal counts plus a match for each listed file prove that both sets are the same. With 3 files
  // listed and 4 found, the extra one is caught here, as the loop below looks up listed names
  // only.
  if (copied->files.size() != inventory.files.size()) return fail(kIncomplete);
  for (const auto& [relative, digest] : inventory.files) {
    auto found = copied->files.find(relative);
    if (found == copied->files.end() || found->second != digest) return fail(path_text(relative) + kCopiedWrong);
  }

  auto again = source_inventory(source);
  if (!again) return fail(again.error());
  if (again->files != inventory.files) return fail(kChanged);

  // The target is looked at again because the copy may have taken long enough for files to appear
  // in it.
  auto state = folder_state(target);
  if (!state) return fail(state.error());
  if (*state == FolderState::NotEmpty) return fail(holds_files(target));

  auto parent = ops::open_folder(target.parent_path());
  if (!parent) return fail(parent.error().text());
  const std::string target_name = target.filename().string();
  // The rename below refuses a name that exists, even an empty folder, so that folder has to go
  // first.
  if (*state == FolderState::Empty) {
    if (auto removed = fs_folder_ops::remove_empty_folder_in(*parent, target_name); !removed) {
      return fail(removed.error().text());
    }
  }
  // Never replaces: whatever appeared at the target since the check stays untouched.
  if (auto renamed = ops::rename_in(*parent, staging.filename().string(), target_name, /*replace=*/false); !renamed) {
    return fail(renamed.error().text());
  }
  // Puts the new name on disk before the caller writes a location file that points to it.
  if (auto flushed = ops::flush(*parent); !flushed) return fail(flushed.error().text());
  return {};
}

Result<MovedNotebook> move_notebook(const std::filesystem::path& source, const std::filesystem::path& target_path,
                                    const std::filesystem::path& location_file,
                                    const std::function<Status()>& before_switch) {
  const std::filesystem::path target = trimmed(target_path);
  // The staging folder needs a parent and a name to sit beside, so "/" is refused along with
  // relative paths.
  if (!source.is_absolute() || !target.is_absolute() || !target.has_parent_path() || target.filename().empty() ||
      target.parent_path() == target) {
    return fail(kFoldersNotAbsolute);
  }
  auto uuid = crypto::new_uuid_v4();
  if (!uuid) return fail(uuid.error());
  const std::string staging_name = "." + decode_utf8_lossy(target.filename().string()) + ".vellumry-move-" + *uuid;
  const std::filesystem::path staging = target.parent_path() / staging_name;

  // Taken before anything is created, so a link or an unreadable file in the source ends the move
  // with nothing left on disk.
  auto inventory = source_inventory(source);
  if (!inventory) return fail(inventory.error());

  auto parent = ops::create_folders(target.parent_path());
  if (!parent) return fail(parent.error().text());
  // Recorded before it exists: a move cut short leaves a folder the next start finds.
  const std::filesystem::path data_dir = location_file.parent_path();
  if (auto recorded = record_move_staging(data_dir, staging); !recorded) return fail(recorded.error());
  if (auto made = fs_folder_ops::create_new_folder_in(*parent, staging_name); !made) {
    (void)forget_move_staging(data_dir, staging);
    return fail(made.error().text());
  }

  auto copied = copy_notebook_verified(*inventory, staging, source, target);
  if (!copied) {
    // A staging folder that cannot be removed now stays recorded for the next start.
    if (fs_remove_tree::remove_folder_tree(staging)) (void)forget_move_staging(data_dir, staging);
    // Reports why the copy failed, whatever became of the clean-up.
    return fail(copied.error());
  }
  (void)forget_move_staging(data_dir, staging);  // renamed into place: nothing left to find
  if (before_switch) {
    if (auto ready = before_switch(); !ready) return fail(ready.error());
  }
  // The switch itself: until this write succeeds, the location file still holds what it held
  // before the move.
  if (auto recorded = write_notebook_location(location_file, target); !recorded) return fail(recorded.error());
  return MovedNotebook{target, inventory->files.size()};
}

}  // namespace vellumry::location
