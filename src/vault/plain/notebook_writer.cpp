#include "vault/plain/notebook_writer.hpp"

#include <unordered_set>
#include <vector>

#include "common/json_writer.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/notebook/parallel_items.hpp"
#include "vault/plain/files_map.hpp"
#include "vault/plain/index_text.hpp"
#include "vault/plain/note_file.hpp"
#include "vault/plain/note_write.hpp"
#include "vault/plain/path_claims.hpp"
#include "vault/plain/sync_settings.hpp"

namespace vellumry::vault {
namespace {

constexpr const char* kTrashFolder = ".quorvale\\trash";

// From this many changed notes on, their files are flushed with one flush of the file
// system instead of one each; below it, a flush of the whole file system would cost a
// keystroke's save more than the files' own flushes.
constexpr std::size_t kBatchFrom = 16;

// Whether the note's file holds it as the record says: then it is not written again.
bool written_already(const FolderRecord& record, const NoteView& note) {
  return !record.write_every_note && same_edit_id(record.edit_ids, note.id, note.edit_id);
}

std::size_t changed_notes(const FolderRecord& record, const NotebookView& notebook) {
  std::size_t changed = 0;
  for (const NoteView& note : notebook.notes) changed += !written_already(record, note);
  return changed;
}

// What the user is told when a folder that lost its files was written whole again.
std::string written_back_notice(const std::filesystem::path& folder, std::size_t notes) {
  return "Files of this notebook were missing from its folder \"" + folder.generic_string() +
         "\" (moved or deleted outside Vellumry), so all " + std::to_string(notes) +
         (notes == 1 ? " note was" : " notes were") + " written there again.";
}

// Below this many changed notes per thread, a thread costs more than it saves.
constexpr std::size_t kWritesPerThread = 64;

struct Removal {
  std::filesystem::path old_path;
  std::filesystem::path new_path;
  std::string id;
};

}  // namespace

Result<SaveNotices> write_notebook_folder(const NotebookPlace& at, FolderRecord& record, const NotebookView& notebook,
                                          std::uint64_t index_cap, const SaveDurable& durable) {
  // What an earlier save left to free goes first, were it not freed yet.
  record.old_copies.remove();
  // Sealed first, so that the index's length is known before anything is written.
  Json settings = *notebook.settings;
  auto sealed = seal_sync_settings(settings, *at.key_store);
  if (!sealed) return fail(sealed.error());
  // An index the next start would refuse to read would lock the user out of every note.
  // The cheap bound settles almost every save; only one near the limit is counted.
  if (index_length_bound(record.files, notebook, settings, *sealed, pretty_json_length_bound) > index_cap &&
      index_length_bound(record.files, notebook, settings, *sealed, pretty_json_length) > index_cap) {
    return fail(kIndexTooLarge);
  }

  auto folder = NotebookFolder::open_or_create(at.folder);
  if (!folder) return fail(folder.error());

  // Until the notes are placed, the new map is the old one: each id is looked up in it
  // before its own entry is set.
  FilesMap new_files(record.files);
  std::vector<std::pair<std::string, std::string>> new_digests;  // id, digest of its new file
  std::vector<std::pair<std::string, const Json*>> new_edit_ids;
  std::vector<Removal> removals;
  PathClaims claims(record.files);
  std::unordered_set<std::string_view> seen_ids;  // views of the notes' ids
  std::size_t recorded_ids = 0;                   // of them, those the record has an editId for
  const std::size_t changed = changed_notes(record, notebook);
  const bool batch = changed >= kBatchFrom;

  SaveNotices notices;
  // Keeps what was found on disk before the program replaces or moves it, and tells the
  // user where it went.
  auto keep_copy = [&](const std::string& title_stem, const std::string& text, std::string_view title,
                       bool edited_outside) -> Status {
    auto recovered = new_recovered_file_relative(title_stem);
    if (!recovered) return fail(recovered.error());
    const std::filesystem::path& kept = *recovered;
    if (auto written = folder->write_file_atomic(kept, text); !written) return written;
    const std::string where = "\"" + kept.generic_string() + "\".";
    const std::string note = "\"" + std::string(title) + "\"";
    notices.push_back(edited_outside
                          ? "The note " + note + " was changed outside Vellumry; that text is kept in " + where
                          : "A file was in the place of the note " + note + "; it is kept in " + where);
    return {};
  };

  // A file too large to read is kept unread under a second name before the note's own
  // text replaces it. One a load already kept there (and named) is not kept twice.
  auto set_aside = [&](const std::string& title_stem, const std::filesystem::path& relative,
                       std::string_view title) -> Status {
    if (folder->other_name_in(relative, recovered_folder_relative())) return {};
    auto recovered = new_recovered_file_relative(title_stem);
    if (!recovered) return fail(recovered.error());
    const std::filesystem::path& kept = *recovered;
    if (auto copied = folder->keep_copy(relative, kept); !copied) return copied;
    // The copy is on the disk before its file is replaced.
    if (auto flushed = folder->flush_folders(); !flushed) return flushed;
    notices.push_back("The file of the note \"" + std::string(title) +
                      "\" was made longer outside Vellumry than a note can be; it is kept in \"" +
                      kept.generic_string() + "\".");
    return {};
  };

  // First, in the document's order, where each changed note goes; the claims on file
  // names decide that, so this step runs alone and before anything is written.
  std::vector<NoteWrite> writes;
  writes.reserve(changed);  // a NoteWrite is large: ten thousand of them are not moved around
  for (const NoteView& note : notebook.notes) {
    // Every note, written or not, must have a folder.
    if (!note.folder) return fail(kInvalidNote);
    // A repeated id cannot have a file of its own (the index maps ids to files): the
    // first note of that id owns it, the others live in the index alone.
    if (!seen_ids.insert(note.id).second) continue;
    recorded_ids += record.edit_ids.contains(note.id);
    if (written_already(record, note)) continue;
    std::string id(note.id);

    NoteWrite write{.note = &note, .id = std::move(id)};
    write.title_stem = note_file_stem(note.title, kTitleStemMaxBytes);
    const std::string folder_part = note.trashed ? kTrashFolder : note_folder_stem(*note.folder);
    auto created = format_created_date(note.created_at);
    if (!created) return fail(kInvalidNote);
    write.created = std::move(*created);

    auto stored = place_note(claims, note.id, folder_part, write.title_stem);
    if (!stored) return fail(stored.error());
    auto relative = notebook_relative_path(*stored);
    if (!relative) return fail(relative.error());
    write.stored = std::move(*stored);
    write.relative = std::move(*relative);

    const Json* old_entry = new_files.find(write.id);
    if (is_truthy(old_entry)) {
      if (!old_entry->is_string()) return fail(kInvalidNotebookPath);
      auto resolved = notebook_relative_path(old_entry->get_ref<const std::string&>());
      if (!resolved) return fail(resolved.error());
      write.old_relative = std::move(*resolved);
    }
    write.moved = !write.old_relative || !paths_equal(*write.old_relative, write.relative);
    if (batch) {
      if (auto opened = folder->open_staging_folder(write.relative.parent_path()); !opened) {
        return fail(opened.error());
      }
    }
    writes.push_back(std::move(write));
  }

  // Then each file is read, compared and (in a batch) written on a few threads.
  for_each_item(
      writes.size(),
      [&]() -> ItemWork { return [&](std::size_t i) { prepare_note_write(*folder, record, writes[i], batch); }; },
      kWritesPerThread);

  // Every temporary file written is kept by the folder now, so that a failure below
  // removes them all again.
  for (NoteWrite& write : writes) {
    if (write.staged) folder->keep_staged(write.relative, std::move(*write.staged));
    write.staged.reset();
  }
  // Last, in the document's order again, each failure and each copy kept.
  for (NoteWrite& write : writes) {
    if (!write.outcome) return fail(write.outcome.error());
    const NoteView& note = *write.note;
    if (write.found_edited) {
      if (auto kept = keep_copy(write.title_stem, *write.found_edited, note.title, true); !kept) {
        return fail(kept.error());
      }
    }
    if (write.found_in_place) {
      if (auto kept = keep_copy(write.title_stem, *write.found_in_place, note.title, false); !kept) {
        return fail(kept.error());
      }
    }
    for (const std::filesystem::path& past_cap : write.found_past_cap) {
      if (auto kept = set_aside(write.title_stem, past_cap, note.title); !kept) return fail(kept.error());
    }
    if (!batch) {
      if (auto written = folder->write_file_atomic(write.relative, write.text); !written) {
        return fail(written.error());
      }
    }
    new_files.set(write.id, write.stored);
    new_digests.emplace_back(write.id, std::move(write.digest));
    new_edit_ids.emplace_back(write.id, note.edit_id);
    if (write.old_relative && write.moved) removals.push_back({*write.old_relative, write.relative, write.id});
  }
  const std::size_t written = writes.size();
  std::vector<NoteWrite>().swap(writes);  // the texts kept for a write one by one

  // Every note file must be durable under its new name before the index names it.
  if (auto committed = folder->commit_staged(); !committed) return fail(committed.error());
  if (auto flushed = folder->flush_folders(); !flushed) return fail(flushed.error());
  const Json& files = new_files.json();
  if (auto written = folder->write_file_atomic(
          notebook_index_relative(),
          [&](const file_ops::PieceSink& sink) { return write_index(notebook, files, settings, *sealed, sink); });
      !written) {
    return fail(written.error());
  }
  // And the index durable before any old file goes.
  if (auto flushed = folder->flush_folders(); !flushed) return fail(flushed.error());

  // With every id the record knows still in the document, only the notes written changed
  // it; a keystroke's save then need not build ten thousand entries again.
  if (recorded_ids == record.edit_ids.size()) {
    for (auto& [id, edit_id] : new_edit_ids) {
      record.edit_ids.insert_or_assign(std::move(id), kept_edit_id(edit_id));
    }
  } else {
    record.edit_ids = collect_edit_ids(notebook.notes);
  }
  record.files = new_files.take();
  record.old_copies = folder->take_old_copies();
  if (record.write_every_note) {
    record.write_every_note = false;
    notices.push_back(written_back_notice(at.folder, written));
  }
  for (auto& [id, digest] : new_digests) record.digests[id] = std::move(digest);
  // The files the load kept aside were named to the user; a file put in one's place since
  // is not the one kept.
  for (const SetAsideFile& file : record.set_aside) {
    auto now = folder->file_info(file.relative);
    if (!now || !now->same_file(file.found) || now->size != file.found.size || !folder->file_info(file.kept)) continue;
    (void)folder->remove_file(file.relative);
  }
  record.set_aside.clear();

  if (!removals.empty()) {
    const PathClaims owners(record.files);
    for (const Removal& removal : removals) {
      // Another note may still name that file, and on a mount that ignores letter case
      // the old name may be the file just written.
      if (!owners.free_for(removal.old_path, removal.id)) continue;
      if (folder->same_file(removal.old_path, removal.new_path)) continue;
      // A leftover file loses nothing. A folder its notes all left (renamed, deleted or
      // emptied) goes with its last file.
      if (folder->remove_file(removal.old_path) && removal.old_path.parent_path() != removal.new_path.parent_path()) {
        folder->remove_empty_folders(removal.old_path.parent_path());
      }
    }
  }
  if (durable) durable(notices);
  return notices;
}

}  // namespace vellumry::vault
