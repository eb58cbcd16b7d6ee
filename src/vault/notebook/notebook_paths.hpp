#pragma once
// Paths inside the notebook folder. Stored relative paths use "\" between components
// (the format is shared with other systems); "/" is read alike.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::vault {

inline constexpr const char* kInvalidNotebookPath = "Invalid notebook path.";

// The checked relative form of a stored path: refuses the empty text, a leading "/" or
// "\", any ":", a ".." that climbs above the folder and a path with no part left.
Result<std::filesystem::path> notebook_relative_path(std::string_view text);

// `folder` joined with the checked relative form of `text`.
Result<std::filesystem::path> resolve_notebook_path(const std::filesystem::path& folder, std::string_view text);

// The stored text of a relative path: its components joined with "\".
std::string stored_path_text(const std::filesystem::path& relative);

// A stored path as a sentence shows it: with "/" between components, as on this system.
std::string shown_path_text(std::string_view stored);

// ".quorvale/notebook.json" inside `folder`.
std::filesystem::path notebook_index_path(const std::filesystem::path& folder);
std::filesystem::path notebook_index_relative();
// ".quorvale/recovered": copies of note files the program would otherwise overwrite.
std::filesystem::path recovered_folder_relative();
// A new name there for a copy of the note whose title stem is `title_stem`:
// "<stem>-<uuid>.md", so that no copy ever replaces another.
Result<std::filesystem::path> new_recovered_file_relative(std::string_view title_stem);

// Equal component by component ("/" and "\" alike, empty and "." parts ignored), letter
// case included.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether anything is at `path` (links followed); "not found" is false, any other
// failure its OS error text.
Result<bool> path_exists(const std::filesystem::path& path);

}  // namespace vellumry::vault
