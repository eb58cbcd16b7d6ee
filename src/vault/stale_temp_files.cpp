/*
 * Walks the notebook folder with an explicit stack of open folder handles and unlinks the regular
 * files whose names is_atomic_temp_name accepts. Files are removed and sub-folders opened relative
 * to the handle of the folder being listed.
 */
#include "vault/stale_temp_files.hpp"

#include <utility>
#include <vector>

#include "files/atomic_write.hpp"
#include "os/fs_listing.hpp"

namespace vellumry::vault {
namespace {

// Deeper than any folder of notes; it bounds the walk on a pathological tree.
constexpr std::size_t kMaxDepth = 64;

}  // namespace

std::size_t remove_stale_temp_files(const std::filesystem::path& notebook) {
  auto root = fs_listing::open_folder(notebook);
  if (!root) return 0;
  std::size_t removed = 0;
  std::vector<std::pair<file_ops::Handle, std::size_t>> pending;
  pending.emplace_back(std::move(*root), 0);
  while (!pending.empty()) {
    // Moved out before the pop: the stack grows inside the loop below, so a reference into it
    // would not stay valid.
    auto [folder, depth] = std::move(pending.back());
    pending.pop_back();
    auto entries = fs_listing::list_entries(folder);
    if (!entries) continue;
    for (const auto& entry : *entries) {
      if (entry.kind == file_ops::FileKind::regular && is_atomic_temp_name(entry.name)) {
        if (file_ops::unlink_in(folder, entry.name)) ++removed;
      } else if (entry.kind == file_ops::FileKind::folder && depth + 1 < kMaxDepth) {
        // The root has depth 0, so a folder at depth 63 is still listed but its sub-folders are
        // not opened.
        if (auto child = fs_listing::open_child_folder(folder, entry.name)) pending.emplace_back(std::move(*child), depth + 1);
      }
    }
  }
  return removed;
}

}  // namespace vellumry::vault
