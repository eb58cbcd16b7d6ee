#pragma once
#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/plain_engine.hpp"

namespace vellumry::vault {

// Reads a plain notebook folder: the index, each note's body from its file (a file
// edited outside the program wins and the note gets a new editId), the sync settings
// opened through the key store. Answers {"notes", "settings"}, or null when the folder
// has no index; replaces the record only when it succeeds. Writes nothing.
Result<Json> load_notebook_folder(const NotebookPlace& at, FolderRecord& record);

}  // namespace vellumry::vault
