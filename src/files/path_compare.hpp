#pragma once
// Comparisons of paths as text. Linux file names are case-sensitive, so no letter case
// is folded; "/" is the separator.
#include <filesystem>
#include <optional>

namespace vellumry {

// The absolute, lexically normalised form ("." and ".." resolved, links not followed,
// the disk not consulted); nullopt for an empty path.
std::optional<std::filesystem::path> absolute_form(const std::filesystem::path& path);

// Whether two paths name the same file by their absolute forms; false when either is
// empty. A trailing separator makes a different path.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// same_path, or both names exist and reach the same file (device and inode). For
// comparisons with the running program, whose own path arrives with links resolved.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether two folders are the same or one lies inside the other, compared as given
// (trailing separators ignored).
bool paths_overlap(const std::filesystem::path& a, const std::filesystem::path& b);

// The canonical form (links resolved); else the absolute form; else the path as given.
std::filesystem::path canonical_folder(const std::filesystem::path& path);

}  // namespace vellumry
