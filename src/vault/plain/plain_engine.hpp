#pragma once
// The plain notebook engine: a folder of Markdown note files with the index
// ".quorvale/notebook.json" (vault/plain/notebook_loader.hpp reads it, vault/plain/notebook_writer.hpp
// writes it). Between calls it remembers which editId, file and file digest each note had
// when last loaded or written, so that a save writes only the notes that changed and
// keeps a copy of a file changed outside the program.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/text_hash.hpp"
#include "vault/notebook/notebook_engine.hpp"
#include "vault/notebook/old_copies.hpp"

namespace vellumry::vault {

inline constexpr const char* kInvalidNote = "Invalid note.";
inline constexpr const char* kIndexInvalid = "The notebook index is invalid.";
inline constexpr const char* kSyncNeedsReconnecting =
    "Sync needs to be reconnected: the key that protects its connection on this computer is missing or damaged. "
    "Your notes are not affected.";
inline constexpr const char* kIndexTooLarge =
    "The notebook was not saved: its index would be larger than Vellumry can open again. Nothing was written.";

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
};

class PlainEngine final : public NotebookEngine {
 public:
  Result<Json> load(const NotebookPlace& at) override;
  // The same, as the compact text the page is answered; the record then knows each note's
  // text, which a save sends back unchanged for every note not edited since.
  Result<std::string> load_text(const NotebookPlace& at);
  Result<SaveNotices> save(const NotebookPlace& at, const NotebookView& notebook) override;
  // A document as checked JSON text (a posted save): only the notes whose text the last
  // such save did not carry are read.
  // `durable` is told once the notebook is on disk (write_notebook_folder).
  Result<SaveNotices> save_text(const NotebookPlace& at, std::string_view document, const SaveDurable& durable = {});
  void finish_save() override { record_.old_copies.remove(); }
  void lock() override;
  // Never enabled nor locked; a plain folder is not scanned.
  Result<SecurityStatus> security_status(const NotebookPlace& at) override;
  // A plain notebook has no password, no key and no encrypted file.
  Result<Json> unlock(const NotebookPlace& at, std::string_view password) override;
  Status change_password(const NotebookPlace& at, std::string_view current, std::string_view next) override;
  Result<Json> backup(const NotebookPlace& at) override;
  Result<Json> migration_archive(const NotebookPlace& at) const override;

  // What the folder's reader and writer remember between calls.
  FolderRecord& record() { return record_; }

 private:
  // Notices a folder that lost the files the record names, before a save reads its document.
  void check_folder(const NotebookPlace& at);

  FolderRecord record_;
};

}  // namespace vellumry::vault
