/*
 * Recognises leftover temporary files by name and deletes those whose target the caller claims.
 * The path overload opens the folder and wraps its list of names in a predicate for the handle
 * overload.
 */
#include "files/stale_temps.hpp"

#include <algorithm>

#include "os/atomic_temp_name.hpp"
#include "os/fs_listing.hpp"

namespace vellumry {

// The suffix is 1 + 36 + 4 = 41 characters, so a 49-character name leaves the 8 of "notes.md". The
// result is a view into `name` and must not outlive it.
std::optional<std::string_view> atomic_temp_target(std::string_view name) {
  // Only a name this program writes: one in another letter case is someone else's.
  if (!file_ops::is_own_atomic_temp_name(name)) return std::nullopt;
  // ".<36 UUID characters>.tmp"
  return name.substr(0, name.size() - 41);
}

std::size_t remove_stale_temps(const file_ops::Handle& folder, const std::function<bool(std::string_view)>& ours) {
  auto entries = fs_listing::list_entries(folder);
  // An unreadable folder answers 0, the same as one with nothing to remove.
  if (!entries) return 0;
  std::size_t removed = 0;
  for (const auto& entry : *entries) {
    if (entry.kind != file_ops::FileKind::regular) continue;
    auto target = atomic_temp_target(entry.name);
    if (!target || !ours(*target)) continue;
    if (file_ops::unlink_in(folder, entry.name)) ++removed;
  }
  return removed;
}

std::size_t remove_stale_temps(const std::filesystem::path& folder, const std::vector<std::string_view>& targets) {
  auto opened = fs_listing::open_folder(folder);
  if (!opened) return 0;
  return remove_stale_temps(*opened, [&](std::string_view target) {
    return std::find(targets.begin(), targets.end(), target) != targets.end();
  });
}

}  // namespace vellumry
