#include "vault/plain/note_write.hpp"

#include "common/utf8_text.hpp"
#include "crypto/sha256.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/plain/note_file.hpp"

namespace vellumry::vault {

void prepare_note_write(const NotebookFolder& folder, const FolderRecord& record, NoteWrite& write, bool batch) {
  const NoteView& note = *write.note;
  write.text = render_note_file({note.id, note.title, *note.folder, note.favorite, write.created}, note.body);
  if (write.old_relative) {
    auto current = folder.read_file(*write.old_relative, kNoteFileCap, write.old_relative->generic_string());
    if (!current && current.error().kind() == ErrorKind::too_large) {
      write.found_past_cap.push_back(*write.old_relative);
    } else if (!current) {
      write.outcome = fail(current.error());
      return;
    }
    if (current && *current) {
      std::string found = decode_utf8_lossy(**current);
      auto digest = record.digests.find(write.id);
      if (digest != record.digests.end() && digest->second != crypto::sha256_hex(found)) {
        write.found_edited = std::move(found);
      }
    }
  }
  // On a mount that ignores letter case a rename of "plan" to "Plan" finds the note's
  // own file at the new name: that one was checked above.
  if (write.moved && !(write.old_relative && folder.same_file(*write.old_relative, write.relative))) {
    // A file already at the new name that this note never owned (one the user put
    // there, or one left by an interrupted save) is kept unless it holds this text.
    auto there = folder.read_file(write.relative, kNoteFileCap, shown_path_text(write.stored));
    if (!there && there.error().kind() == ErrorKind::too_large) {
      write.found_past_cap.push_back(write.relative);
    } else if (!there) {
      write.outcome = fail(there.error());
      return;
    }
    if (there && *there) {
      std::string found = decode_utf8_lossy(**there);
      if (found != write.text) write.found_in_place = std::move(found);
    }
  }
  write.digest = crypto::sha256_hex(write.text);
  if (!batch) return;
  auto staged = folder.prepare_staged(write.relative, write.text);
  if (!staged) {
    write.outcome = fail(staged.error());
    return;
  }
  write.staged.emplace(std::move(*staged));
  write.text = {};
}

}  // namespace vellumry::vault
