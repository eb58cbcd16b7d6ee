#pragma once
// Reading the files of many notes at once for a load: each file is read, decoded and
// digested, and its body compared with the body the index holds, on a few threads. Only
// what the load must act on is kept: a body that differs, or the text of an oversized
// file; every other note's text is dropped as soon as it has been compared.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/notebook/notebook_folder.hpp"

namespace vellumry::vault {

struct NoteFileRead {
  Json* note = nullptr;            // the note in the index; only read while the files are read
  std::filesystem::path relative;  // its file
  std::string stored;              // the path as the index names it

  // Filled in by read_note_files.
  Result<bool> found = false;  // the file exists; or the read's error
  std::string digest;          // SHA-256 of the decoded text
  bool oversized = false;      // the body is longer than a note may be
  bool past_cap = false;       // so large that it was not read at all (oversized too)
  bool body_differs = false;
  std::string text;  // the decoded text, kept only when oversized or its body differs
};

// Reads every file in `reads`; errors are left in each entry for the caller to report in
// order.
// A file over `cap` is not read: it is marked past_cap.
void read_note_files(const NotebookFolder& folder, std::vector<NoteFileRead>& reads, std::uint64_t cap = kNoteFileCap);

}  // namespace vellumry::vault
