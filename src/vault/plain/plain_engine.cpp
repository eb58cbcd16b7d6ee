#include "vault/plain/plain_engine.hpp"

#include "vault/plain/missing_files.hpp"
#include "vault/plain/notebook_loader.hpp"
#include "vault/plain/notebook_text.hpp"
#include "vault/plain/notebook_writer.hpp"

namespace vellumry::vault {

EditIdCache collect_edit_ids(const Json& notes) {
  EditIdCache cache;
  if (!notes.is_array()) return cache;
  cache.reserve(notes.size());
  for (const Json& note : notes) {
    const Json* id = member(note, "id");
    if (!id || !id->is_string()) continue;
    const Json* edit_id = member(note, "editId");
    cache.try_emplace(id->get<std::string>(), kept_edit_id(edit_id));
  }
  return cache;
}

EditIdCache collect_edit_ids(const std::vector<NoteView>& notes) {
  EditIdCache cache;
  cache.reserve(notes.size());
  for (const NoteView& note : notes) {
    cache.try_emplace(std::string(note.id), kept_edit_id(note.edit_id));
  }
  return cache;
}

bool same_edit_id(const EditIdCache& edit_ids, std::string_view id, const Json* edit_id) {
  auto cached = edit_ids.find(id);
  const bool cached_none = cached == edit_ids.end() || !cached->second;
  if (!edit_id) return cached_none;
  return !cached_none && *edit_id == *cached->second;
}

Result<Json> PlainEngine::load(const NotebookPlace& at) {
  record_.note_texts.clear();
  return load_notebook_folder(at, record_);
}

Result<std::string> PlainEngine::load_text(const NotebookPlace& at) {
  auto loaded = load(at);
  if (!loaded) return fail(loaded.error());
  NotesDocumentText text = notes_document_text(*loaded);
  record_.note_texts = loaded_note_texts(text, *loaded);
  return std::move(text.text);
}

void PlainEngine::check_folder(const NotebookPlace& at) {
  if (record_.write_every_note || !notebook_files_missing(at.folder, record_)) return;
  record_.write_every_note = true;
  // Every note must then be read whole: the texts known from the last save are not reused.
  record_.note_texts.clear();
}

Result<SaveNotices> PlainEngine::save(const NotebookPlace& at, const NotebookView& notebook) {
  check_folder(at);
  return write_notebook_folder(at, record_, notebook);
}

Result<SaveNotices> PlainEngine::save_text(const NotebookPlace& at, std::string_view document,
                                           const SaveDurable& durable) {
  check_folder(at);
  NotebookText read;
  if (auto checked = read_notebook_text(document, record_, read); !checked) return fail(checked.error());
  auto saved = write_notebook_folder(at, record_, read.view, kIndexFileCap, durable);
  if (saved) record_.note_texts = saved_note_texts(read, std::move(record_.note_texts));
  return saved;
}

void PlainEngine::lock() { record_ = FolderRecord{}; }

Result<SecurityStatus> PlainEngine::security_status(const NotebookPlace&) { return SecurityStatus{}; }

Result<Json> PlainEngine::unlock(const NotebookPlace&, std::string_view) { return fail(kNotEncrypted); }

Status PlainEngine::change_password(const NotebookPlace&, std::string_view, std::string_view) {
  return fail(kUnlockFirst);
}

Result<Json> PlainEngine::backup(const NotebookPlace&) { return fail(kEnableFirst); }

Result<Json> PlainEngine::migration_archive(const NotebookPlace&) const { return fail(kUnlockFirst); }

}  // namespace vellumry::vault
