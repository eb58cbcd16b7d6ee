/*
 * Loads a notebook by reading its index and then bringing each note up to date from the note's own
 * file. The answer holds the notes and settings; a missing folder or index gives JSON null instead
 * of an error. The vault's edit ids, files map and digests are replaced together after the last
 * step that can fail, so a failed load leaves those three as they were.
 */
#include "vault/notebook_loader.hpp"

#include <chrono>
#include <unordered_set>

#include "crypto/sha256.hpp"
#include "common/utf8_text.hpp"
#include "crypto/uuid.hpp"
#include "vault/files_map.hpp"
#include "vault/note_file.hpp"
#include "vault/notebook_folder.hpp"
#include "vault/notebook_paths.hpp"
#include "vault/sync_settings.hpp"

namespace vellumry::vault {
namespace {

std::int64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace

Result<Json> load_notebook_folder(Vault& vault) {
  auto folder = NotebookFolder::open_existing(vault.folder);
  if (!folder) return fail(folder.error());
  if (!*folder) return Json(nullptr);

  const std::filesystem::path index_path = notebook_index_relative();
  auto index_bytes = (*folder)->read_file(index_path, kIndexFileCap, stored_path_text(index_path));
  if (!index_bytes) return fail(index_bytes.error());
  if (!*index_bytes) return Json(nullptr);
  auto parsed = parse_json_reporting(**index_bytes);
  if (!parsed) return fail(parsed.error());
  // The parsed index has its own copy of the text, so the raw bytes are freed before the note
  // files are read.
  index_bytes->reset();
  Json& index = *parsed;

  const Json* notes_in_index = member(index, "notes");
  if (!notes_in_index || !notes_in_index->is_array() || !is_truthy(member(index, "settings"))) {
    return fail(kIndexInvalid);
  }

  FilesMap files(index.contains("files") ? index["files"] : Json(nullptr));
  std::unordered_map<std::string, std::string> digests;
  // Moved, not copied, so notes_in_index must not be read from here on.
  Json notes = std::move(index["notes"]);
  std::unordered_set<std::string> seen_ids;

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
    auto bytes = (*folder)->read_file(*relative, kNoteFileCap, stored);
    if (!bytes) return fail(bytes.error());
    // With its file gone, a note keeps the body from the index and gets no digest.
    if (!*bytes) continue;

    const std::string text = decode_utf8_lossy(**bytes);
    // The digest covers the decoded text, not the raw bytes, and is recorded before the comparison
    // so that unchanged notes have one too.
    digests[id] = crypto::sha256_hex(text);
    const std::string_view body = note_body_of(text);
    const Json* current = member(note, "body");
    if (current && current->is_string() && current->get_ref<const std::string&>() == body) continue;
    // Edited outside the program: the file wins.
    auto edit_id = crypto::new_uuid_v4();
    if (!edit_id) return fail(edit_id.error());
    // Adding a missing member can move the note's other members, so `id` and `current` must not be
    // used after this. `body` points into `text` and is unaffected.
    note["body"] = std::string(body);
    note["editId"] = *edit_id;
    note["updatedAt"] = now_ms();
  }

  Json settings = std::move(index["settings"]);
  if (auto restored = restore_sync_settings(index, settings, *vault.key_store); !restored) {
    return fail(restored.error());
  }

  // Must come after the loop, to include the ids just given to notes edited outside, and before
  // `notes` is moved into the answer.
  vault.edit_ids = collect_edit_ids(notes);
  vault.files = files.take();
  vault.digests = std::move(digests);

  Json answer = Json::object();
  answer["notes"] = std::move(notes);
  answer["settings"] = std::move(settings);
  return answer;
}

}  // namespace vellumry::vault
