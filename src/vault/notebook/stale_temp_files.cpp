/*
 * Goes through the notebook's top-level folders and sweeps each with a name test that fits what is
 * written there. Folders that cannot be opened or listed add nothing to the count, and the sweep
 * goes on with the rest.
 */
#include "vault/notebook/stale_temp_files.hpp"

#include <string_view>

#include "files/stale_temps.hpp"
#include "os/fs_listing.hpp"

namespace vellumry::vault {
namespace {

// "<title stem>--<id>.md", as the writer names note files.
bool is_note_file_name(std::string_view name) { return name.ends_with(".md") && name.find("--") != name.npos; }

// Recovered copies are named "<stem>-<uuid>.md" with a single dash before the uuid, so the "--"
// test for note files could pass over them.
bool is_markdown_name(std::string_view name) { return name.ends_with(".md"); }

bool is_index_file_name(std::string_view name) {
  return name == "notebook.json" || name == "protected.json" || name == "notebook.encrypted.json";
}

std::size_t sweep_child(const file_ops::Handle& parent, const std::string& name,
                        const std::function<bool(std::string_view)>& ours) {
  auto child = fs_listing::open_child_folder(parent, name);
  return child ? remove_stale_temps(*child, ours) : 0;
}

}  // namespace

std::size_t remove_stale_temp_files(const std::filesystem::path& notebook) {
  auto root = fs_listing::open_folder(notebook);
  if (!root) return 0;
  auto entries = fs_listing::list_entries(*root);
  if (!entries) return 0;
  std::size_t removed = 0;
  for (const auto& entry : *entries) {
    if (entry.kind != file_ops::FileKind::folder) continue;
    if (entry.name != ".quorvale") {
      removed += sweep_child(*root, entry.name, is_note_file_name);
      continue;
    }
    // Opened once, and this handle serves three sweeps: the index files directly inside, then
    // "trash" and "recovered" beneath it.
    auto quorvale = fs_listing::open_child_folder(*root, entry.name);
    if (!quorvale) continue;
    removed += remove_stale_temps(*quorvale, is_index_file_name);
    removed += sweep_child(*quorvale, "trash", is_note_file_name);
    removed += sweep_child(*quorvale, "recovered", is_markdown_name);
  }
  return removed;
}

}  // namespace vellumry::vault
