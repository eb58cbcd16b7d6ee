#include "vault/plain/notebook_text.hpp"

#include "common/json_checked_reader.hpp"
#include "common/json_scan.hpp"
#include "crypto/sha256.hpp"
#include "vault/notebook/parallel_items.hpp"

namespace vellumry::vault {
namespace {

// Stands for the folder of a note not read: it had one when its text was saved.
const std::string kSavedFolder;

}  // namespace

Status read_notebook_text(std::string_view text, const FolderRecord& record, NotebookText& into) {
  auto members = split_scanned_object(text);
  if (!members) return fail(kInvalidNotebook);
  into.document = Json::object();
  std::optional<std::string_view> notes_text;
  for (const JsonMemberSpan& found : *members) {
    auto key = member_key(found);
    if (!key) return fail(kInvalidNotebook);
    // A repeated member is read as the reader reads it: its first place, its last value.
    const std::string_view value_text = text.substr(found.value.begin, found.value.end - found.value.begin);
    if (*key == "notes") {
      notes_text = value_text;
      into.document["notes"] = Json::array();
      continue;
    }
    auto value = parse_json(value_text);
    if (!value) return fail(kInvalidNotebook);
    into.document[*key] = std::move(*value);
  }
  const Json* settings = member(into.document, "settings");
  if (!notes_text || !is_truthy(settings)) return fail(kInvalidNotebook);
  auto spans = split_scanned_array(*notes_text);
  if (!spans || spans->size() > kMaxNotes) return fail(kInvalidNotebook);
  std::vector<std::string_view> elements;
  elements.reserve(spans->size());
  for (const JsonSpan& span : *spans) elements.push_back(notes_text->substr(span.begin, span.end - span.begin));

  // Each note's digest, and the note read unless its text is one the record knows and its
  // file was written with its editId.
  const std::size_t count = elements.size();
  into.digests.assign(count, {});
  into.parsed.assign(count, std::nullopt);
  std::vector<const SavedNoteText*> known(count, nullptr);
  std::vector<char> unreadable(count, 0);
  for_each_item(count, [&]() -> ItemWork {
    return [&](std::size_t i) {
      into.digests[i] = crypto::sha256_hex(elements[i]);
      auto saved = record.note_texts.find(into.digests[i]);
      if (saved != record.note_texts.end() &&
          same_edit_id(record.edit_ids, saved->second.id, saved->second.edit_id ? &*saved->second.edit_id : nullptr)) {
        known[i] = &saved->second;
        return;
      }
      // Scanned already: read by the reader for checked text, which leaves the rare text it
      // does not take (a number that underflows) to the general reader.
      into.parsed[i] = read_checked_json(elements[i]);
      if (!into.parsed[i]) into.parsed[i] = parse_json(elements[i]);
      unreadable[i] = into.parsed[i] ? 0 : 1;
    };
  });

  into.view = NotebookView{&into.document, settings, {}, std::move(elements)};
  into.view.notes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (const SavedNoteText* saved = known[i]) {
      into.view.notes.push_back(
          {.id = saved->id, .folder = &kSavedFolder, .edit_id = saved->edit_id ? &*saved->edit_id : nullptr});
      continue;
    }
    if (unreadable[i]) return fail(kInvalidNotebook);
    auto note = view_note(*into.parsed[i]);
    if (!note) return fail(kInvalidNotebook);
    into.view.notes.push_back(*note);
  }
  return {};
}

SavedNoteTexts saved_note_texts(const NotebookText& read, SavedNoteTexts previous) {
  SavedNoteTexts saved;
  saved.reserve(read.digests.size());
  for (std::size_t i = 0; i < read.digests.size(); ++i) {
    if (saved.contains(read.digests[i])) continue;
    // A note not read is moved over whole: its view points into it, and stays valid.
    if (!read.parsed[i]) {
      if (auto node = previous.extract(read.digests[i])) {
        saved.insert(std::move(node));
        continue;
      }
    }
    const NoteView& note = read.view.notes[i];
    saved.try_emplace(read.digests[i], SavedNoteText{std::string(note.id), kept_edit_id(note.edit_id)});
  }
  return saved;
}

SavedNoteTexts loaded_note_texts(const NotesDocumentText& loaded, const Json& document) {
  const Json* notes = member(document, "notes");
  if (!notes || !notes->is_array() || notes->size() != loaded.notes.size()) return {};
  std::vector<std::string> digests(loaded.notes.size());
  for_each_item(digests.size(),
                [&]() -> ItemWork { return [&](std::size_t i) { digests[i] = crypto::sha256_hex(loaded.note(i)); }; });
  SavedNoteTexts saved;
  saved.reserve(digests.size());
  for (std::size_t i = 0; i < digests.size(); ++i) {
    auto note = view_note((*notes)[i]);
    if (!note || !note->folder) continue;
    saved.try_emplace(std::move(digests[i]), SavedNoteText{std::string(note->id), kept_edit_id(note->edit_id)});
  }
  return saved;
}

}  // namespace vellumry::vault
