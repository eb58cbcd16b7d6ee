#pragma once
// The Markdown note file: its name and its content (a short front-matter header, an
// empty line, the body).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace vellumry::vault {

// Linux allows 255 bytes per file name. A title stem of at most 160 bytes leaves room
// for "--" and a whole id with a counter, ".md", and the ".<uuid>.tmp" of its temporary
// file; the same holds for a recovered copy "<stem>-<uuid>.md". A folder stem is a name
// of its own.
inline constexpr std::size_t kTitleStemMaxBytes = 160;
inline constexpr std::size_t kFolderStemMaxBytes = 254;

// Replaces each of " * / : < > ? \ | and every character below U+0020 by "-".
std::string sanitize_file_name(std::string_view text);

// The file-name stem of a title or folder: sanitised, trailing "." and " " removed, cut
// to 100 UTF-16 units and `max_bytes` bytes on a character boundary, "Untitled" when
// empty, and "_" put before a reserved device name (con, prn, aux, nul, com1-9, lpt1-9).
std::string note_file_stem(std::string_view text, std::size_t max_bytes = kTitleStemMaxBytes);

// The name of the folder a note's file goes in: its note_file_stem, and "_" put before a
// name starting with ".". Such folders are the program's own (".quorvale" holds the index,
// the trash and the recovered copies) or hidden, so no note's folder, whoever sent it,
// ever names one.
std::string note_folder_stem(std::string_view folder);

// The text in double quotes with JSON escapes; never holds a raw line break.
std::string json_string_literal(std::string_view text);

// The header's favourite value: "undefined" when missing, a string as itself unless it
// holds a line break (then quoted, so the header keeps its lines), else compact JSON.
std::string favorite_text(const Json* favorite);

// createdAt as ISO 8601 UTC with milliseconds; nullopt unless a finite number of at
// most 8.64e15 in magnitude.
std::optional<std::string> format_created_date(const Json* created_at);

struct NoteHeader {
  std::string_view id;
  std::string_view title;
  std::string_view folder;
  const Json* favorite = nullptr;
  std::string created;
};

std::string render_note_file(const NoteHeader& header, std::string_view body);

// The body of a note file's text: what follows the front matter, or the whole text
// when it has none; one leading byte-order mark is passed over either way.
std::string_view note_body_of(std::string_view text);

}  // namespace vellumry::vault
