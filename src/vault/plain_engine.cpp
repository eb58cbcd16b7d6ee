/*
 * Forwards loads and saves of a plain notebook to the folder reader and writer, giving both the
 * same record, and answers the password, backup and migration calls with fixed errors. It also
 * builds a table of edit ids by note id.
 */
#include "vault/plain_engine.hpp"

#include "vault/notebook_loader.hpp"
#include "vault/notebook_writer.hpp"

namespace vellumry::vault {

EditIdCache collect_edit_ids(const Json& notes) {
  EditIdCache cache;
  if (!notes.is_array()) return cache;
  cache.reserve(notes.size());
  for (const Json& note : notes) {
    const Json* id = member(note, "id");
    if (!id || !id->is_string()) continue;
    const Json* edit_id = member(note, "editId");
    // The first note wins when an id occurs twice. nullopt marks a note without an "editId", which
    // stays distinct from one whose "editId" is null.
    cache.try_emplace(id->get<std::string>(), edit_id ? std::optional<Json>(*edit_id) : std::nullopt);
  }
  return cache;
}

Result<Json> PlainEngine::load(const NotebookPlace& at) { return load_notebook_folder(at, record_); }

Result<SaveNotices> PlainEngine::save(const NotebookPlace& at, const NotebookView& notebook) {
  return write_notebook_folder(at, record_, notebook);
}

// Forgets what earlier loads and saves recorded.
void PlainEngine::lock() { record_ = FolderRecord{}; }

Result<SecurityStatus> PlainEngine::security_status(const NotebookPlace&) { return SecurityStatus{}; }

Result<Json> PlainEngine::unlock(const NotebookPlace&, std::string_view) { return fail(kNotEncrypted); }

Status PlainEngine::change_password(const NotebookPlace&, std::string_view, std::string_view) {
  return fail(kUnlockFirst);
}

Result<Json> PlainEngine::backup(const NotebookPlace&) { return fail(kEnableFirst); }

Result<Json> PlainEngine::migration_archive(const NotebookPlace&) const { return fail(kUnlockFirst); }

}  // namespace vellumry::vault
