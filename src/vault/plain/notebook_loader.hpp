#pragma once
#include <cstdint>

#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/notebook/notebook_engine.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/plain/folder_record.hpp"

namespace vellumry::vault {

inline constexpr const char* kSyncNeedsReconnecting =
    "Sync needs to be reconnected: the key that protects its connection on this computer is missing or damaged. "
    "Your notes are not affected.";

// Reads a plain notebook folder: the index, each note's body from its file (a file
// edited outside the program wins and the note gets a new editId), the sync settings
// opened through the key store; Markdown files of the note folders that the index does
// not name are taken in as notes. Answers {"notes", "settings"} (and "notices" for the
// user), or null when the folder has no index; replaces the record only when it
// succeeds. Writes nothing, but for a note file grown past what a note can be: that one
// is set aside into ".quorvale/recovered", and the note keeps its saved body. A file
// over `note_file_cap` is moved there unread.
Result<Json> load_notebook_folder(const NotebookPlace& at, FolderRecord& record,
                                  std::uint64_t note_file_cap = kNoteFileCap);

}  // namespace vellumry::vault
