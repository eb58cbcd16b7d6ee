#pragma once
// The compact JSON text of a whole notes document (a load's answer), written on a few
// threads: each element of its large arrays is measured, then written straight to its
// place in one buffer, so the text is never grown nor copied.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"

namespace vellumry::vault {

// compact_json(document), byte for byte. The buffer has room for one byte more, so a
// caller that puts a mark in front of the text moves it in place rather than copying it.
std::string document_text(const Json& document);

// The same text, with where each element of the document's "notes" array stands in it.
struct NotesDocumentText {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> notes;  // offset and length, in the array's order

  std::string_view note(std::size_t i) const { return std::string_view(text).substr(notes[i].first, notes[i].second); }
};
NotesDocumentText notes_document_text(const Json& document);

}  // namespace vellumry::vault
