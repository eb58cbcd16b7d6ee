/*
 * Serves a plain notebook as document text and keeps in one record what the next call needs. A
 * load fills that record and the note texts; a save reads the new document against them, hands the
 * resulting view to the folder writer and renews the texts only once the write succeeded. Calls
 * that need encryption answer with fixed errors.
 */
#include "vault/plain/plain_engine.hpp"

#include "vault/notebook/document_text.hpp"
#include "vault/plain/missing_files.hpp"
#include "vault/plain/notebook_loader.hpp"
#include "vault/plain/notebook_text.hpp"
#include "vault/plain/notebook_writer.hpp"

namespace vellumry::vault {

Result<std::string> PlainEngine::load(const NotebookPlace& at) {
  // Cleared first, so a load that fails leaves no texts of an earlier one behind.
  record_.note_texts.clear();
  auto loaded = load_notebook_folder(at, record_);
  if (!loaded) return fail(loaded.error());
  NotesDocumentText text = notes_document_text(*loaded);
  // Must come before the return, which moves the string out of `text`.
  record_.note_texts = loaded_note_texts(text, *loaded);
  return std::move(text.text);
}

void PlainEngine::check_folder(const NotebookPlace& at) {
  if (record_.write_every_note || !notebook_files_missing(at.folder, record_)) return;
  record_.write_every_note = true;
  // Every note must then be read whole: the texts known from the last save are not reused.
  record_.note_texts.clear();
}

Result<SaveNotices> PlainEngine::save(const NotebookPlace& at, std::string_view document, const SaveDurable& durable) {
  // Has to run before the document is read: it may clear the texts that reading relies on.
  check_folder(at);
  NotebookText read;
  if (auto checked = read_notebook_text(document, record_, read); !checked) return fail(checked.error());
  // Told by the writer itself, before the records kept for the next save.
  auto saved = write_notebook_folder(at, record_, read.view, kIndexFileCap, durable);
  // A failed save keeps the old texts, which still match the unchanged record.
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
