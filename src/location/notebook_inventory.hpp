#pragma once
// What a notebook folder holds, file by file with digests, as the move compares it
// before, during and after the copy.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace vellumry::location {

struct NotebookInventory {
  // Relative paths ("/" between parts) of every folder below the root, each before its
  // contents, siblings in the file system's order.
  std::vector<std::filesystem::path> folders;
  // Relative path -> SHA-256 of every file below the root but atomic-write temporaries,
  // ordered byte by byte.
  std::map<std::string, std::string> files;
};

// Walks the tree with an explicit stack. A link anywhere stops the walk with
// "Move linked files out of your notebook first: " and its relative path; so does a
// pipe, socket or device, with its own sentence.
Result<NotebookInventory> inventory_notebook_tree(const std::filesystem::path& root);

enum class FolderState { Missing, Empty, NotEmpty };

// Missing when the folder is not found; otherwise whether it holds any entry at all.
Result<FolderState> folder_state(const std::filesystem::path& folder);

// A path as text for the user: invalid UTF-8 becomes U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace vellumry::location
