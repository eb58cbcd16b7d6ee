#pragma once
// The staging folders of notebook moves, recorded in "notebook-move.json" beside the
// location file while a move is under way, so that one left behind by a move that never
// finished (the program killed, the machine off) is found and removed at the next start.
// A staging folder holds a readable copy of every note: left hidden beside the target
// for good, it would outlive an encryption or a deletion of the notebook.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::location {

inline constexpr const char* kMoveRecordName = "notebook-move.json";

// Whether `name` has the form of a staging folder's name: ".<target>.vellumry-move-<uuid>".
bool is_move_staging_name(std::string_view name);

// Adds `staging` to the record in `data_dir`, before the folder is made.
Status record_move_staging(const std::filesystem::path& data_dir, const std::filesystem::path& staging);

// Takes `staging` off the record once it is gone (renamed into place, or removed).
Status forget_move_staging(const std::filesystem::path& data_dir, const std::filesystem::path& staging);

// At start-up, before any move can run: removes each recorded staging folder whose name
// has the staging form and which holds nothing but folders and regular files, and
// forgets it; a folder that is missing is forgotten, one that does not look like ours
// is left in place and forgotten, one whose removal fails stays recorded for the next
// start. Answers how many folders went.
std::size_t remove_abandoned_move_staging(const std::filesystem::path& data_dir);

}  // namespace vellumry::location
