#pragma once
#include <cstdint>

#include "common/result.hpp"
#include "vault/notebook/notebook_engine.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/plain/folder_record.hpp"

namespace vellumry::vault {

inline constexpr const char* kInvalidNote = "Invalid note.";
inline constexpr const char* kIndexTooLarge =
    "The notebook was not saved: its index would be larger than Vellumry can open again. Nothing was written.";

// Brings a plain notebook folder in line with the document: writes every note whose
// editId changed (every note, with a notice saying so, when the record says the folder
// lost its files), keeps a copy in ".quorvale/recovered" of a note file changed outside
// the program before replacing it, rewrites the index with the sync settings sealed,
// and only then deletes the old files of notes that moved. After a failure the record
// is unchanged, nothing has been deleted and no temporary file stays.
// A note whose folder is not a string is refused with "Invalid note.". A document whose
// index could grow past `index_cap` (what a load reads) is refused before anything is
// written. Answers a sentence for each copy kept in ".quorvale/recovered", and tells
// `durable` of them first, once the folder holds the document (what the caller still keeps
// for the next save, and freeing the replaced files, come after it).
Result<SaveNotices> write_notebook_folder(const NotebookPlace& at, FolderRecord& record, const NotebookView& notebook,
                                          std::uint64_t index_cap = kIndexFileCap, const SaveDurable& durable = {});

}  // namespace vellumry::vault
