/*
 * Builds the map of note ids to editIds from either form of the notes, JSON or views, and compares
 * a note with it. A note without an editId is stored as nullopt, not skipped.
 */
#include "vault/plain/folder_record.hpp"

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
  // An unknown id counts like a note stored without an editId: asked with a null edit_id, both
  // answer true.
  const bool cached_none = cached == edit_ids.end() || !cached->second;
  if (!edit_id) return cached_none;
  return !cached_none && *edit_id == *cached->second;
}

}  // namespace vellumry::vault
