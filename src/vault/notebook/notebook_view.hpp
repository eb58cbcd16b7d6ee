#pragma once
// A notebook document read once at the vault boundary: what the save needs of each note,
// by name, pointing into the document. The document must outlive its view.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry::vault {

inline constexpr const char* kInvalidNotebook = "Invalid notebook.";
inline constexpr std::size_t kMaxNotes = 10000;
inline constexpr std::size_t kMaxBodyUnits = 500000;

struct NoteView {
  std::string_view id;  // 36 characters, each hexadecimal or "-"
  std::string_view title;
  std::string_view body;                // at most 500,000 UTF-16 units
  const std::string* folder = nullptr;  // nullptr unless a string; no file can be written then
  const Json* edit_id = nullptr;        // nullptr when missing (a null editId is present)
  const Json* favorite = nullptr;
  const Json* created_at = nullptr;
  bool trashed = false;  // deletedAt is truthy
};

struct NotebookView {
  const Json* document = nullptr;  // the whole document, for the members carried through as they are
  const Json* settings = nullptr;  // truthy
  std::vector<NoteView> notes;     // in the document's order, at most 10,000
  // When the notes came as checked JSON text: each note's text, from which the index is
  // written; the document's "notes" member is then not read.
  std::optional<std::vector<std::string_view>> note_texts;
};

// "Invalid notebook." unless the document has a notes array of at most 10,000 notes
// with a 36-character id, a string title and a body of at most 500,000 UTF-16 units,
// and truthy settings.
Result<NotebookView> parse_notebook(const Json& document);

// The view of one note; nullopt unless it has a 36-character id, a string title and a
// body of at most 500,000 UTF-16 units.
std::optional<NoteView> view_note(const Json& note);

// The same check without the view.
Status validate_notebook(const Json& document);

// Whether an id is 36 characters, each a hexadecimal digit or "-".
bool is_note_id(std::string_view id);

}  // namespace vellumry::vault
