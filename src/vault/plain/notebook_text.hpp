#pragma once
// A notebook document that arrives as JSON text already checked as JSON (a posted save):
// read into a view that parses only the notes whose text the last save did not carry.
// A keystroke changes one note of thousands; the others are known by their text's digest
// and go into the index as the text stands.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/notebook/document_text.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/plain/folder_record.hpp"

namespace vellumry::vault {

// Points into itself: read in place, never moved.
struct NotebookText {
  Json document;                            // every member but the notes, which is an empty array
  std::vector<std::optional<Json>> parsed;  // the notes read, by position
  std::vector<std::string> digests;         // SHA-256 of each note's text
  NotebookView view;                        // into the above, into the text and into the record
};

// "Invalid notebook." where parse_notebook answers it. A note whose text the record
// knows is not read when its editId is the one its file was written with. The text must
// have passed the scan (common/json_scan.hpp): here it is only split.
Status read_notebook_text(std::string_view text, const FolderRecord& record, NotebookText& into);

// What the record keeps of a document read so, once it has been saved; the entries of
// `previous` the document still holds are taken over.
SavedNoteTexts saved_note_texts(const NotebookText& read, SavedNoteTexts previous);

// What the record keeps of a document a load answered as this text: the page sends back
// each note it has not changed as the same text, so the first save after a load need not
// read them all. A note the save would refuse to write (no folder) is left out, so that
// it is still read and refused.
SavedNoteTexts loaded_note_texts(const NotesDocumentText& loaded, const Json& document);

}  // namespace vellumry::vault
