#pragma once
// Temporary files that an atomic write leaves beside its target when a crash, a kill or
// a full disk cuts it short ("<target>.<uuid>.tmp"). Only those of files the caller
// knows to be its own are removed: a foreign "photo.jpg.<uuid>.tmp" is someone else's.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "os/file_ops.hpp"

namespace vellumry {

// The target a temporary name stands for ("notes.md" for "notes.md.<uuid>.tmp", the name
// exactly as this program writes it); nullopt for a name of any other form.
std::optional<std::string_view> atomic_temp_target(std::string_view name);

// Removes each regular file of `folder` (not of its sub-folders; links are never
// followed) named like a temporary file whose target `ours` accepts. Best effort: a file
// that cannot be removed is passed over. Answers how many went. Only for a folder no
// write of those targets is under way in.
std::size_t remove_stale_temps(const file_ops::Handle& folder, const std::function<bool(std::string_view)>& ours);

// The same for the folder at `folder` and targets named exactly as in `targets`; a
// missing or unreadable folder removes nothing.
std::size_t remove_stale_temps(const std::filesystem::path& folder, const std::vector<std::string_view>& targets);

}  // namespace vellumry
