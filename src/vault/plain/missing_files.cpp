#include "vault/plain/missing_files.hpp"

#include <cerrno>
#include <string_view>
#include <unordered_set>

#include "os/file_ops.hpp"
#include "vault/notebook/notebook_paths.hpp"

namespace vellumry::vault {
namespace {

namespace ops = file_ops;

bool is_gone(const ops::OsError& error) { return error.code == ENOENT || error.code == ENOTDIR; }

bool folder_gone(const ops::Handle& root, const std::filesystem::path& relative) {
  auto opened = ops::open_folder_beneath(root, relative);
  return !opened && is_gone(opened.error());
}

}  // namespace

bool notebook_files_missing(const std::filesystem::path& folder, const FolderRecord& record) {
  if (!record.files.is_object() || record.files.empty() || record.edit_ids.empty()) return false;
  auto root = ops::open_folder(folder);
  if (!root) return is_gone(root.error());

  const std::filesystem::path index = notebook_index_relative();
  auto index_folder = ops::open_folder_beneath(*root, index.parent_path());
  if (!index_folder) return is_gone(index_folder.error());
  if (auto found = ops::info_in(*index_folder, index.filename().string(), false); !found && is_gone(found.error())) {
    return true;
  }

  // The folders the files of the notes last saved or loaded lie in, each looked at once. The
  // index keeps naming the files of notes that left the notebook: their folders may go.
  std::unordered_set<std::string_view> folders;
  for (const auto& [id, stored] : record.files.items()) {
    if (!stored.is_string() || !record.edit_ids.contains(id)) continue;
    const std::string_view path = stored.get_ref<const std::string&>();
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string_view::npos || !folders.insert(path.substr(0, cut)).second) continue;
    auto relative = notebook_relative_path(path.substr(0, cut));
    if (relative && folder_gone(*root, *relative)) return true;
  }
  return false;
}

}  // namespace vellumry::vault
