/*
 * Fills each entry of a batch through read_one, which writes to that entry alone, so an error
 * stays with its note and does not stop the others.
 */
#include "vault/plain/note_file_reads.hpp"

#include "common/utf8_text.hpp"
#include "crypto/sha256.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/notebook/parallel_items.hpp"
#include "vault/plain/note_file.hpp"

namespace vellumry::vault {
namespace {

void read_one(const NotebookFolder& folder, NoteFileRead& read, std::uint64_t cap) {
  auto bytes = folder.read_file(read.relative, cap, shown_path_text(read.stored));
  if (!bytes) {
    // Too large is an outcome the load handles, not an error, so found stays true.
    if (bytes.error().kind() == ErrorKind::too_large) {
      read.found = true;
      read.oversized = read.past_cap = true;
      return;
    }
    read.found = fail(bytes.error());
    return;
  }
  read.found = bytes->has_value();
  if (!*bytes) return;
  std::string text = decode_utf8_lossy(**bytes);
  // Frees the raw bytes early, so that they are not held beside the decoded text.
  bytes->reset();
  read.digest = crypto::sha256_hex(text);
  const std::string_view body = note_body_of(text);
  read.oversized = utf16_units(body) > kMaxBodyUnits;
  const Json* current = member(*read.note, "body");
  // A missing or non-string body in the index counts as different.
  read.body_differs = !(current && current->is_string() && current->get_ref<const std::string&>() == body);
  // body points into text, so the move must follow its last use.
  if (read.oversized || read.body_differs) read.text = std::move(text);
}

}  // namespace

void read_note_files(const NotebookFolder& folder, std::vector<NoteFileRead>& reads, std::uint64_t cap) {
  for_each_item(reads.size(), [&]() -> ItemWork { return [&](std::size_t i) { read_one(folder, reads[i], cap); }; });
}

}  // namespace vellumry::vault
