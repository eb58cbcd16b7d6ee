#include "vault/plain/index_text.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_writer.hpp"
#include "common/pretty_json_text.hpp"
#include "vault/plain/note_file.hpp"

namespace vellumry::vault {
namespace {

// The index text in pieces of about a megabyte: the whole text, as large as the notes
// themselves, is never held at once.
class IndexPieces {
 public:
  explicit IndexPieces(const file_ops::PieceSink& sink) : sink_(sink) { text.reserve(kPiece + kPiece / 4); }
  Status pass_full() { return text.size() >= kPiece ? pass() : Status{}; }
  Status pass() {
    auto passed = sink_(text);
    text.clear();
    return passed;
  }
  std::string text;

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  const file_ops::PieceSink& sink_;
};

// The notes array from the notes' texts, laid out as the writer lays out their values.
Status write_note_texts(const std::vector<std::string_view>& texts, IndexPieces& out) {
  if (texts.empty()) {
    out.text += "[]";
    return {};
  }
  out.text += "[\n";
  std::size_t left = texts.size();
  for (std::string_view text : texts) {
    out.text += "    ";
    append_pretty_json_text(out.text, text, 2);
    out.text += --left ? ",\n" : "\n";
    if (auto passed = out.pass_full(); !passed) return passed;
  }
  out.text += "  ]";
  return {};
}

// The most one files entry can take in the index: its indent, the quoted id and a path
// of the longest folder and title stems (each byte escaped to at most 3), the trash
// folder, the whole id and a counter.
constexpr std::uint64_t kFilesEntryBound = 160 + 3 * (kFolderStemMaxBytes + kTitleStemMaxBytes);

// The most one byte of a note's text can grow to when laid out: a bracket or comma
// followed by a line break and the deepest indent.
constexpr std::uint64_t kLaidOutGrowth = 2 + 2 * kPrettyIndentDepth;

// The notes array written from the notes' texts: counted exactly, or bounded.
std::uint64_t note_texts_length(const std::vector<std::string_view>& texts, bool exact) {
  std::uint64_t length = 4;  // "[\n" and "  ]"
  for (std::string_view text : texts) {
    length += 4 + 2 + (exact ? pretty_json_text_length(text, 2) : kLaidOutGrowth * text.size());
  }
  return length;
}

}  // namespace

// The index: the document's members in their order, with the new files map and the
// sealed settings in place, then the members it did not have. Written member by member
// and note by note, so that the notes are not copied.
Status write_index(const NotebookView& notebook, const Json& files, const Json& settings, const SealedMembers& sealed,
                   const file_ops::PieceSink& sink) {
  const Json& document = *notebook.document;
  std::vector<std::pair<std::string, const Json*>> members;
  std::vector<Json> sealed_values;
  sealed_values.reserve(sealed.size());
  for (const auto& [name, text] : sealed) sealed_values.emplace_back(text);
  std::vector<bool> placed(sealed.size() + 1, false);  // last: "files"
  auto sealed_index = [&](std::string_view key) -> std::size_t {
    for (std::size_t i = 0; i < sealed.size(); ++i) {
      if (sealed[i].first == key) return i;
    }
    return sealed.size();
  };
  for (const auto& [key, value] : document.items()) {
    if (key == "files") {
      members.emplace_back(key, &files);
      placed.back() = true;
    } else if (key == "settings") {
      members.emplace_back(key, &settings);
    } else if (std::size_t i = sealed_index(key); i < sealed.size()) {
      members.emplace_back(key, &sealed_values[i]);
      placed[i] = true;
    } else {
      members.emplace_back(key, &value);
    }
  }
  if (!placed.back()) members.emplace_back("files", &files);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    if (!placed[i]) members.emplace_back(sealed[i].first, &sealed_values[i]);
  }
  IndexPieces out(sink);
  out.text += "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out.text += "  ";
    out.text += Json(members[i].first).dump(-1, ' ', false, Json::error_handler_t::replace);
    out.text += ": ";
    const Json& value = *members[i].second;
    if (notebook.note_texts && &value == member(document, "notes")) {
      if (auto passed = write_note_texts(*notebook.note_texts, out); !passed) return passed;
    } else if (value.is_array() && !value.empty()) {
      // The notes array, element by element, as append_pretty_json writes it.
      out.text += "[\n";
      std::size_t left = value.size();
      for (const Json& element : value) {
        out.text += "    ";
        append_pretty_json(out.text, element, 2);
        out.text += --left ? ",\n" : "\n";
        if (auto passed = out.pass_full(); !passed) return passed;
      }
      out.text += "  ]";
    } else {
      append_pretty_json(out.text, value, 1);
    }
    out.text += i + 1 < members.size() ? ",\n" : "\n";
    if (auto passed = out.pass_full(); !passed) return passed;
  }
  out.text += '}';
  return out.pass();
}

// An upper bound of the index write_index writes, counted without writing it: each
// member as the pretty writer writes it at depth 1 (`length` counts it exactly, or
// bounds it), with the sealed sync settings, and the files map grown by one entry per
// note.
std::uint64_t index_length_bound(const Json& old_files, const NotebookView& notebook, const Json& settings,
                                 const SealedMembers& sealed, std::size_t (*length_of)(const Json&, std::size_t)) {
  auto member_length = [](std::string_view key, std::uint64_t value) {
    return 2 + compact_json_length(Json(std::string(key))) + 2 + value + 2;  // indent, key, ": ", value, ",\n"
  };
  const std::uint64_t files = length_of(old_files, 1) + 16 + notebook.notes.size() * kFilesEntryBound;
  std::uint64_t length = 2;  // "{\n" and "}" less the last ","
  bool files_counted = false;
  const Json* notes = member(*notebook.document, "notes");
  for (const auto& [key, value] : notebook.document->items()) {
    if (key == "files") {
      length += member_length(key, files);
      files_counted = true;
    } else if (notebook.note_texts && &value == notes) {
      length += member_length(key, note_texts_length(*notebook.note_texts, length_of == pretty_json_length));
    } else if (key == "settings") {
      length += member_length(key, length_of(settings, 1));
    } else {
      length += member_length(key, length_of(value, 1));
    }
  }
  if (!files_counted) length += member_length("files", files);
  for (const auto& [name, text] : sealed) length += member_length(name, compact_json_length(Json(text)));
  return length;
}

}  // namespace vellumry::vault
