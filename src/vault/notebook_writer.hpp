#pragma once
#include "common/result.hpp"
#include "vault/notebook_view.hpp"
#include "vault/vault.hpp"

namespace vellumry::vault {

// Brings a plain notebook folder in line with the document: writes every note whose
// editId changed, keeps a copy in ".quorvale/recovered" of a note file changed outside
// the program before replacing it, rewrites the index with the sync settings sealed,
// and only then deletes the old files of notes that moved. After a failure the record
// is unchanged and nothing has been deleted.
// A note whose folder is not a string is refused with "Invalid note.".
Status write_notebook_folder(Vault& vault, const NotebookView& notebook);

}  // namespace vellumry::vault
