#pragma once
// The user's known folders and the program's runtime folder.
#include <filesystem>
#include <optional>

namespace vellumry::platform {

enum class KnownFolder { ApplicationData, Documents };

// XDG data home for application data; the XDG documents folder, else ~/Documents.
std::optional<std::filesystem::path> known_folder_path(KnownFolder folder);

// A per-user folder (0700) for sockets and temporary files, under XDG_RUNTIME_DIR when set.
std::optional<std::filesystem::path> runtime_folder();

}  // namespace vellumry::platform
