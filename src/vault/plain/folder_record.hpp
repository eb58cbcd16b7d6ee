#pragma once
// What the plain engine remembers of its folder between calls, shared by the folder's
// reader (vault/plain/notebook_loader.hpp) and writer (vault/plain/notebook_writer.hpp):
// which editId, file and file digest each note had when last loaded or written, so that a
// save writes only the notes that changed and keeps a copy of a file changed outside the
// program.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "common/text_hash.hpp"
#include "os/file_ops.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/notebook/old_copies.hpp"

namespace vellumry::vault {

// note id -> the editId it had (nullopt: the note had none).
using EditIdCache = std::unordered_map<std::string, std::optional<Json>, TextHash, std::equal_to<>>;

// How a record keeps a note's editId: nullopt when the note has none.
inline std::optional<Json> kept_edit_id(const Json* edit_id) {
  return edit_id ? std::optional<Json>(*edit_id) : std::nullopt;
}

// Each note's editId by id; the first note of an id decides, as it is the one that
// owns that id's file.
EditIdCache collect_edit_ids(const Json& notes);
EditIdCache collect_edit_ids(const std::vector<NoteView>& notes);

// Whether a note of this id and editId has its file written as the cache says.
bool same_edit_id(const EditIdCache& edit_ids, std::string_view id, const Json* edit_id);

// A note the last save was sent as text, known by the SHA-256 of that text: the same
// text holds the same note, which then need not be read again.
struct SavedNoteText {
  std::string id;
  std::optional<Json> edit_id;
};

using SavedNoteTexts = std::unordered_map<std::string, SavedNoteText>;

// A file added from outside that was too long to be a note, kept in ".quorvale/recovered"
// under a second name by a load: the save after that load (once the user was told) removes
// it from where it was found, unless something else is there by then.
struct SetAsideFile {
  std::filesystem::path relative;  // where it was found
  std::filesystem::path kept;      // its copy
  file_ops::FileInfo found;        // what was there when it was kept
};

// The folder as last loaded or written.
struct FolderRecord {
  EditIdCache edit_ids;
  Json files = Json::object();                           // note id -> relative path of its file
  std::unordered_map<std::string, std::string> digests;  // note id -> SHA-256 of its file's text
  SavedNoteTexts note_texts;                             // SHA-256 of a note's text -> the note
  OldCopies old_copies;                                  // of the files the last save replaced
  // The folder lost files the record names (vault/plain/missing_files.hpp): until a save has
  // written them all, every save writes every note.
  bool write_every_note = false;
  std::vector<SetAsideFile> set_aside;
};

}  // namespace vellumry::vault
