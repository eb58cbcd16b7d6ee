#include "vault/plain/notebook_loader.hpp"

#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/utf8_text.hpp"
#include "crypto/uuid.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/notebook/scanned_json.hpp"
#include "vault/plain/files_map.hpp"
#include "vault/plain/note_file.hpp"
#include "vault/plain/note_file_reads.hpp"
#include "vault/plain/stranded_notes.hpp"
#include "vault/plain/sync_settings.hpp"

namespace vellumry::vault {
namespace {

std::int64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

// No editId the page holds: a note cached with it counts as changed at the next save.
constexpr const char* kRewriteMarker = "rewrite-from-notebook";

// Names the damaged file and where the reader stopped, not the reader's own words.
std::string index_damaged_text(const std::string& reader_error) {
  const std::size_t at = reader_error.rfind(" at line ");
  const std::string where = at == std::string::npos ? "" : " (" + reader_error.substr(at + 1) + ")";
  return "The notebook index \".quorvale/notebook.json\" is damaged" + where +
         " and cannot be read, so the notebook was not opened. Nothing was changed.";
}

// Names the link the user has to fix: the note file itself, or the folder on its way that
// is a link.
std::string linked_out_text(const NotebookFolder& folder, const NoteFileRead& read) {
  std::filesystem::path prefix;
  for (auto part = read.relative.begin(); part != read.relative.end() && std::next(part) != read.relative.end();
       ++part) {
    prefix /= *part;
    auto info = folder.file_info(prefix);
    if (info && info->kind == file_ops::FileKind::link) {
      return "The folder \"" + prefix.generic_string() + "\" of the note file \"" + shown_path_text(read.stored) +
             "\" is a link that leads outside the notebook folder, so the notebook was not opened. Nothing was "
             "changed.";
    }
  }
  return "The note file \"" + shown_path_text(read.stored) +
         "\" is a link that leads outside the notebook folder, so the notebook was not opened. Nothing was changed.";
}

// Keeps an oversized note file in ".quorvale/recovered" under a second name, however large,
// and answers the sentence that names it. The note's own name keeps the file until the
// save that follows the load writes the saved text there, so a kill at any moment leaves
// the note a file: a start cut short before that save finds the copy it made and names
// it again.
Result<std::string> keep_oversized_file(NotebookFolder& folder, const Json& note, const NoteFileRead& read) {
  const std::string title = string_member(note, "title").value_or("");
  std::filesystem::path kept;
  if (auto earlier = folder.other_name_in(read.relative, recovered_folder_relative())) {
    kept = std::move(*earlier);
  } else {
    auto recovered = new_recovered_file_relative(note_file_stem(title));
    if (!recovered) return fail(recovered.error());
    kept = std::move(*recovered);
    if (auto copied = folder.keep_copy(read.relative, kept); !copied) {
      return fail("The file of the note \"" + title + "\" (\"" + shown_path_text(read.stored) +
                  "\") is larger than a note can be and could not be kept aside: " + copied.error());
    }
    if (auto flushed = folder.flush_folders(); !flushed) return fail(flushed.error());
  }
  return "The file of the note \"" + title +
         "\" was made longer outside Vellumry than a note can be, so the note keeps its last saved text. "
         "The file's text is kept in \"" +
         kept.generic_string() + "\".";
}

// A folder with no index yet: the Markdown files already in its note folders become the
// notebook. Only a folder without any answers null, for the welcome notes.
Json load_folder_without_index(NotebookFolder& folder, const NotebookPlace& at, FolderRecord& record,
                               std::uint64_t note_file_cap) {
  FilesMap files(Json(nullptr));
  Json notes = Json::array();
  std::unordered_map<std::string, std::string> digests;
  StrandedNotes found = take_in_stranded_notes(folder, at.folder, files, notes, digests, now_ms(), note_file_cap);
  const std::string notice = stranded_notes_notice(found);
  if (notice.empty()) return Json(nullptr);
  record.edit_ids = collect_edit_ids(notes);
  record.files = files.take();
  record.digests = std::move(digests);
  record.set_aside = std::move(found.set_aside);
  Json answer = Json::object();
  answer.get_ref<Json::object_t&>().reserve(3);
  answer["notes"] = std::move(notes);
  answer["settings"] = Json::object();
  answer["notices"] = Json::array({notice});
  return answer;
}

}  // namespace

Result<Json> load_notebook_folder(const NotebookPlace& at, FolderRecord& record, std::uint64_t note_file_cap) {
  auto folder = NotebookFolder::open_existing(at.folder);
  if (!folder) return fail(folder.error());
  if (!*folder) return Json(nullptr);

  const std::filesystem::path index_path = notebook_index_relative();
  auto index_bytes = (*folder)->read_file(index_path, kIndexFileCap, index_path.generic_string());
  if (!index_bytes) return fail(index_bytes.error());
  if (!*index_bytes) return load_folder_without_index(**folder, at, record, note_file_cap);
  // Read on a few threads; only a text that does not read is read again, for where it stops.
  std::optional<Json> read = parse_scanned_json(**index_bytes);
  Result<Json> parsed = read ? Result<Json>(std::move(*read)) : parse_json_reporting(**index_bytes);
  if (!parsed) return fail(index_damaged_text(parsed.error()));
  index_bytes->reset();
  Json& index = *parsed;

  const Json* notes_in_index = member(index, "notes");
  if (!notes_in_index || !notes_in_index->is_array() || !is_truthy(member(index, "settings"))) {
    return fail(kIndexInvalid);
  }

  FilesMap files(index.contains("files") ? index["files"] : Json(nullptr));
  std::unordered_map<std::string, std::string> digests;
  Json notes = std::move(index["notes"]);
  std::unordered_set<std::string> seen_ids;

  // Which file each note owns, in the notes' order; the files are then read at once.
  std::vector<NoteFileRead> reads;
  reads.reserve(notes.size());
  for (Json& note : notes) {
    const Json* id_value = member(note, "id");
    if (!id_value || !id_value->is_string()) continue;
    const std::string& id = id_value->get_ref<const std::string&>();
    // Only the first note of an id owns that id's file; a repeated id keeps the body
    // the index holds for it, so one file never overwrites two notes.
    if (!seen_ids.insert(id).second) continue;
    const Json* entry = files.find(id);
    if (!is_truthy(entry)) continue;
    if (!entry->is_string()) return fail(kInvalidNotebookPath);
    const std::string& stored = entry->get_ref<const std::string&>();
    auto relative = notebook_relative_path(stored);
    if (!relative) return fail(relative.error());
    reads.push_back({.note = &note, .relative = std::move(*relative), .stored = stored});
  }
  read_note_files(**folder, reads, note_file_cap);

  Json notices = Json::array();
  std::vector<std::string> forced_rewrites;
  for (NoteFileRead& read : reads) {
    if (!read.found) {
      if (read.found.error().kind() == ErrorKind::outside_folder) return fail(linked_out_text(**folder, read));
      return fail(read.found.error());
    }
    if (!*read.found) continue;
    // The notes array is not resized while the reads point into it.
    Json& note = *read.note;
    const std::string id = member(note, "id")->get<std::string>();
    // A file too large to read has no digest: the next save replaces it whatever it holds.
    if (!read.past_cap) digests[id] = std::move(read.digest);
    if (read.oversized) {
      // Grown outside the program past what a note may hold: the note keeps its saved
      // body, so every later save still passes, and the file's text is kept aside.
      auto kept = keep_oversized_file(**folder, note, read);
      if (!kept) return fail(kept.error());
      notices.push_back(*kept);
      forced_rewrites.push_back(id);
      continue;
    }
    if (!read.body_differs) continue;
    // Edited outside the program: the file wins.
    auto edit_id = crypto::new_uuid_v4();
    if (!edit_id) return fail(edit_id.error());
    note["body"] = std::string(note_body_of(read.text));
    note["editId"] = *edit_id;
    note["updatedAt"] = now_ms();
  }

  StrandedNotes stranded = take_in_stranded_notes(**folder, at.folder, files, notes, digests, now_ms(), note_file_cap);
  if (std::string notice = stranded_notes_notice(stranded); !notice.empty()) notices.push_back(std::move(notice));

  Json settings = std::move(index["settings"]);
  auto unreadable_sync = restore_sync_settings(index, settings, *at.key_store);
  if (!unreadable_sync) return fail(unreadable_sync.error());
  if (*unreadable_sync) notices.push_back(kSyncNeedsReconnecting);

  record.edit_ids = collect_edit_ids(notes);
  // The file of such a note still holds the oversized text (kept aside above): the next
  // save writes the note's own body back to it, whatever editId the page sends.
  for (const std::string& id : forced_rewrites) record.edit_ids[id] = Json(kRewriteMarker);
  record.files = files.take();
  record.digests = std::move(digests);
  record.set_aside = std::move(stranded.set_aside);

  Json answer = Json::object();
  // Room for every member first: a growing ordered object copies the notes it holds.
  answer.get_ref<Json::object_t&>().reserve(3);
  answer["notes"] = std::move(notes);
  answer["settings"] = std::move(settings);
  if (!notices.empty()) answer["notices"] = std::move(notices);
  return answer;
}

}  // namespace vellumry::vault
