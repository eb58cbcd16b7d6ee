/*
 * Turns a document into compact JSON in three passes. pieces_of() cuts it into runs of punctuation
 * and small members and single elements of large arrays; text_of() measures each piece, sums the
 * lengths into offsets, then has the pieces written side by side into one buffer. The offsets stay
 * in the pieces, which is how notes_document_text() can tell where each note stands.
 */
#include "vault/notebook/document_text.hpp"

#include <cstring>
#include <vector>

#include "common/json_writer.hpp"
#include "common/large_buffers.hpp"
#include "vault/notebook/parallel_items.hpp"

namespace vellumry::vault {
namespace {

// Arrays with fewer elements are written in one piece with their member.
constexpr std::size_t kSplitFrom = 256;

// A stretch of the text: either punctuation and small members, written at once, or one
// element of a large array, measured and written on the threads.
struct Piece {
  std::string text;
  const Json* element = nullptr;
  bool note = false;  // an element of the "notes" member, a piece of its own however few they are
  std::size_t length = 0;
  std::size_t at = 0;
};

// {"a":1,"notes":[x,y]} becomes five pieces: {"a":1,"notes":[ then x, a comma, y and ]}. Elements
// are held by pointer, so the document must outlive the pieces unchanged.
std::vector<Piece> pieces_of(const Json& document) {
  std::vector<Piece> pieces;
  std::string pending = "{";
  bool first = true;
  for (auto member = document.begin(); member != document.end(); ++member) {
    const Json& value = member.value();
    if (!first) pending += ',';
    first = false;
    append_json_string(pending, member.key());
    pending += ':';
    const bool notes = member.key() == "notes";
    if (!value.is_array() || (value.size() < kSplitFrom && !notes)) {
      append_compact_json(pending, value);
      continue;
    }
    pending += '[';
    bool first_element = true;
    for (const Json& element : value) {
      if (!first_element) pending += ',';
      first_element = false;
      pieces.push_back({.text = std::move(pending)});
      // A moved-from string may hold anything, so it is emptied before the next comma goes in.
      pending.clear();
      pieces.push_back({.element = &element, .note = notes});
    }
    pending += ']';
  }
  pending += '}';
  pieces.push_back({.text = std::move(pending)});
  return pieces;
}

std::string text_of(std::vector<Piece>& pieces) {
  for_each_item(pieces.size(), [&]() -> ItemWork {
    return [&](std::size_t i) {
      Piece& piece = pieces[i];
      piece.length = piece.element ? compact_json_length(*piece.element) : piece.text.size();
    };
  });
  std::size_t total = 0;
  // Lengths 10, 5 and 1 give offsets 0, 10 and 15 and a total of 16.
  for (Piece& piece : pieces) {
    piece.at = total;
    total += piece.length;
  }
  std::string text;
  text.reserve(total + 1);
  text.resize_and_overwrite(total, [&](char* out, std::size_t) {
    advise_large_buffer(out, total);
    for_each_item(pieces.size(), [&]() -> ItemWork {
      return [&](std::size_t i) {
        const Piece& piece = pieces[i];
        if (piece.element) {
          // Neighbours are written at the same time, so each element must fill exactly its
          // measured length.
          write_compact_json_text(*piece.element, out + piece.at, piece.length);
        } else {
          std::memcpy(out + piece.at, piece.text.data(), piece.length);
        }
      };
    });
    return total;
  });
  return text;
}

}  // namespace

std::string document_text(const Json& document) { return notes_document_text(document).text; }

NotesDocumentText notes_document_text(const Json& document) {
  // Anything but an object is written in one go and has no notes to point at.
  if (!document.is_object()) {
    std::string text;
    text.reserve(compact_json_length(document) + 1);
    append_compact_json(text, document);
    return {std::move(text), {}};
  }
  std::vector<Piece> pieces = pieces_of(document);
  NotesDocumentText answer{text_of(pieces), {}};
  for (const Piece& piece : pieces) {
    if (piece.note) answer.notes.emplace_back(piece.at, piece.length);
  }
  return answer;
}

}  // namespace vellumry::vault
