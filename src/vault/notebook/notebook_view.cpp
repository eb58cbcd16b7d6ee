/*
 * Checks a parsed notebook document and builds a view that points into it, without copying note
 * text. The document's shape is checked first, then each note in order, and one bad note refuses
 * the whole notebook. Validation runs the same pass and drops the view.
 */
#include "vault/notebook/notebook_view.hpp"

#include <cctype>

#include "common/utf8_text.hpp"

namespace vellumry::vault {
namespace {

// A missing member and one that is not a string both give nullptr. The pointer leads into `object`
// and lasts no longer than that value does.
const std::string* text_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// No byte counts for more than two UTF-16 units, so a body of at most half the limit in
// bytes needs no count: a keystroke's save then does not walk every body.
bool body_within_limit(std::string_view body) {
  return body.size() <= kMaxBodyUnits / 2 || utf16_units(body) <= kMaxBodyUnits;
}

}  // namespace

bool is_note_id(std::string_view id) {
  if (id.size() != 36) return false;
  for (char c : id) {
    // The cast matters: std::isxdigit is undefined for a negative char, which a non-ASCII byte can
    // be.
    if (c != '-' && !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

Result<NotebookView> parse_notebook(const Json& document) {
  const Json* notes = member(document, "notes");
  const Json* settings = member(document, "settings");
  if (!notes || !notes->is_array() || !is_truthy(settings) || notes->size() > kMaxNotes) {
    return fail(kInvalidNotebook);
  }
  // note_texts stays empty here, which tells users of the view that the document's "notes" member
  // is the source.
  NotebookView view{&document, settings, {}};
  view.notes.reserve(notes->size());
  for (const Json& note : *notes) {
    auto viewed = view_note(note);
    if (!viewed) return fail(kInvalidNotebook);
    view.notes.push_back(*viewed);
  }
  return view;
}

std::optional<NoteView> view_note(const Json& note) {
  const std::string* id = text_member(note, "id");
  const std::string* title = text_member(note, "title");
  const std::string* body = text_member(note, "body");
  // Each note is judged alone, so two notes with the same id both pass.
  if (!id || !is_note_id(*id) || !title || !body || !body_within_limit(*body)) return std::nullopt;
  return NoteView{.id = *id,
                  .title = *title,
                  .body = *body,
                  .folder = text_member(note, "folder"),
                  .edit_id = member(note, "editId"),
                  .favorite = member(note, "favorite"),
                  .created_at = member(note, "createdAt"),
                  .trashed = is_truthy(member(note, "deletedAt"))};
}

Status validate_notebook(const Json& document) {
  if (auto view = parse_notebook(document); !view) return fail(view.error());
  return {};
}

}  // namespace vellumry::vault
