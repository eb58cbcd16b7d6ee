#pragma once
// Markdown files in the notebook's note folders that the index does not name: put there
// by the user or another program, or left by a second copy of the program whose index
// was saved over. The load takes each in as a note, so that no note file is stranded.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/plain/files_map.hpp"
#include "vault/plain/folder_record.hpp"

namespace vellumry::vault {

struct StrandedNotes {
  std::size_t taken = 0;                // added to the notes
  std::vector<std::string> left;        // files that could not be (unreadable, no room), as a sentence shows them
  std::vector<SetAsideFile> set_aside;  // files too long to be notes
};

// Lists the ".md" files one level below `folder` (the note folders; ".quorvale" and other
// hidden folders are not), and appends a note to `notes` for each that `files` does not
// name: its body from the file, its id, title and folder from the file's header when it
// has them, else a new id, the file's name and its folder's name. A file whose header
// names a note the index has (an old copy left by a rename) is passed over.
// Each is entered in `files` and `digests` as a loaded note is, created and updated
// `now` (milliseconds since the epoch). A file too long to be a note is kept in
// ".quorvale/recovered" (a copy made at an earlier start is found again) and stays where
// it is until the caller removes it, once the user has been told where it went. A file
// that cannot be taken in is named, never a failure.
StrandedNotes take_in_stranded_notes(NotebookFolder& notebook, const std::filesystem::path& folder, FilesMap& files,
                                     Json& notes, std::unordered_map<std::string, std::string>& digests,
                                     std::int64_t now, std::uint64_t note_file_cap = kNoteFileCap);

// The notice for the user; empty when nothing was found.
std::string stranded_notes_notice(const StrandedNotes& found);

}  // namespace vellumry::vault
