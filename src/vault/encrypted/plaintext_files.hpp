#pragma once
// The readable files that a plain notebook leaves on disk (note files, the index and
// the temporary files of their interrupted writes): which files count, and the scan that
// reads them into archive entries for the encrypted notebook. No walk follows a link:
// a link anywhere under the notebook refuses the whole scan.
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry::vault {

inline constexpr const char* kLinkedFiles = "Move linked files out of this notebook before enabling encryption.";
inline constexpr const char* kPointsOutside =
    "A notebook file points outside the notebook. Move linked files before encrypting.";

// Beyond this many nested folders the walk stops: each level holds an open folder.
inline constexpr std::size_t kMaxScanDepth = 256;
// A file larger than this could never fit into the encrypted notebook.
inline constexpr std::uint64_t kMaxArchivedFileBytes = 150000000;

struct PlaintextScan {
  Json entries = Json::array();                // ArchiveEntry objects, in walk order
  std::vector<std::filesystem::path> folders;  // every sub-folder met, inner ones first
};

// `name`: the last path component; `relative`: the path in the notebook with "/".
bool is_notebook_file(std::string_view name, std::string_view relative);

// Finds and reads every plaintext notebook file under the notebook folder. A folder that
// does not exist gives an empty scan.
Result<PlaintextScan> scan_plaintext_files(const std::filesystem::path& notebook);

// The match key of an archive entry: "<path>:<digest>" (a missing member counts as "").
std::string archive_match_key(const Json& entry);

// Whether the folder holds an encrypted notebook: its file or its marker.
Result<bool> is_notebook_encrypted_at(const std::filesystem::path& folder);

std::filesystem::path encrypted_marker_path(const std::filesystem::path& folder);

}  // namespace vellumry::vault
