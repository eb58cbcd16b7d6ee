#pragma once
// The text of a plain notebook's index ".quorvale/notebook.json": written member by member
// and note by note in pieces, and its length bounded before anything is written.
#include <cstddef>
#include <cstdint>

#include "common/json.hpp"
#include "common/result.hpp"
#include "os/atomic_replace.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/plain/sync_settings.hpp"

namespace vellumry::vault {

// The index: the document's members in their order, with the new files map and the
// sealed settings in place, then the members it did not have. Written member by member
// and note by note, so that the notes are not copied.
Status write_index(const NotebookView& notebook, const Json& files, const Json& settings, const SealedMembers& sealed,
                   const file_ops::PieceSink& sink);

// An upper bound of the index write_index writes, counted without writing it: each
// member as the pretty writer writes it at depth 1 (`length` counts it exactly, or
// bounds it), with the sealed sync settings, and the files map (`old_files` before the
// save) grown by one entry per note.
std::uint64_t index_length_bound(const Json& old_files, const NotebookView& notebook, const Json& settings,
                                 const SealedMembers& sealed, std::size_t (*length_of)(const Json&, std::size_t));

}  // namespace vellumry::vault
