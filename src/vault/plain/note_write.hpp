#pragma once
// One changed note on its way to its file in a plain notebook folder, and the look at what
// lies where it goes, taken before anything is written.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "os/atomic_replace.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/plain/folder_record.hpp"

namespace vellumry::vault {

// One changed note on its way to its file.
struct NoteWrite {
  const NoteView* note = nullptr;
  std::string id;
  std::string title_stem;
  std::string created;
  std::string stored;  // its file as the index names it
  std::filesystem::path relative;
  std::optional<std::filesystem::path> old_relative;
  bool moved = false;

  // Filled in by prepare_note_write.
  Status outcome;
  std::string text;                           // the file's text; dropped once staged
  std::string digest;                         // SHA-256 of `text`
  std::optional<std::string> found_edited;    // the old file, changed outside the program
  std::optional<std::string> found_in_place;  // another file already at the new name
  // Those of them too large to be read at all (the old file, the one at the new name, or
  // both): each is moved aside unread.
  std::vector<std::filesystem::path> found_past_cap;
  std::optional<file_ops::PreparedReplace> staged;
};

// Reads what lies where the note goes and compares it with what the program last
// wrote; in a batch also writes the temporary file. Runs on any thread: it touches
// only its own entry and only reads the folder and the record.
void prepare_note_write(const NotebookFolder& folder, const FolderRecord& record, NoteWrite& write, bool batch);

}  // namespace vellumry::vault
