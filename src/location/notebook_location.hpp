#pragma once
// The one notebook preference the native side keeps: "notebook-location.json" in the
// data folder names the notebook folder after a move. Plain functions, no state.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vellumry::location {

struct ResolvedLocation {
  std::filesystem::path folder;
  bool available = true;  // false for a stored folder that does not exist, and with `unusable`
  // Set when the location file is there but cannot be read as one (a folder or a pipe in
  // its place, or far too large): the sentence naming it. No folder is answered then;
  // the user decides, and set_aside_notebook_location keeps the file out of the way.
  std::optional<std::string> unusable;
};

// Stores `folder` (absolute form) as {"root", "version": 1}, replacing the file atomically.
Status write_notebook_location(const std::filesystem::path& file, const std::filesystem::path& folder);

// Deletes the file; a missing file is no failure.
Status reset_notebook_location(const std::filesystem::path& file);

// Renames an unusable location file (whatever is in its place) to
// "notebook-location.json.unreadable-<uuid>" beside it, so that the default folder is
// used from now on and nothing it held is lost. Answers the new name.
Result<std::filesystem::path> set_aside_notebook_location(const std::filesystem::path& file);

// The stored folder (available when it exists), else the first candidate that exists,
// else the last candidate; "No notebook folder is configured." without either. The stored
// folder is the file's "root" in its absolute form, when that is an absolute path of at
// most 1,024 UTF-16 units; a file that cannot be read as a location file answers no folder
// and the sentence naming it in `unusable`.
Result<ResolvedLocation> resolve_notebook_location(const std::filesystem::path& file,
                                                   const std::vector<std::filesystem::path>& candidates);

// The absolute form of a path ("." and ".." resolved lexically, links not followed);
// the path unchanged when it has none.
std::filesystem::path absolute_path_form(const std::filesystem::path& path);

// The absolute form as text without trailing "/". Linux names are case-sensitive, so no
// letter case is folded.
std::string folder_key(const std::filesystem::path& path);
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);
// Whether `inner` lies strictly inside `outer`.
bool folder_contains(const std::filesystem::path& outer, const std::filesystem::path& inner);

}  // namespace vellumry::location
