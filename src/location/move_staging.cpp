/*
 * Keeps a JSON list of the staging folders of moves and clears the ones left behind. A path is
 * recorded before its folder is made and forgotten afterwards, so the start-up pass works through
 * whatever is still listed. As a listed path can lead to a recursive deletion, it must first pass
 * a name test and a walk over its contents. Recording and forgetting each read, change and rewrite
 * the whole list, so calls for one data folder must not overlap.
 */
#include "location/move_staging.hpp"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/uuid_text.hpp"
#include "files/atomic_write.hpp"
#include "files/bounded_read.hpp"
#include "os/fs_listing.hpp"
#include "os/fs_query.hpp"
#include "os/fs_remove_tree.hpp"

namespace vellumry::location {
namespace {

constexpr std::string_view kStagingMark = ".vellumry-move-";
// A handful of paths; anything far larger is not ours.
constexpr std::uint64_t kRecordCap = 1 << 20;

std::filesystem::path record_path(const std::filesystem::path& data_dir) { return data_dir / kMoveRecordName; }

// The recorded paths; none when the record is missing or unreadable.
std::vector<std::string> read_record(const std::filesystem::path& data_dir) {
  std::vector<std::string> paths;
  auto bytes = read_regular_file(record_path(data_dir), kRecordCap, /*follow_link=*/false);
  if (!bytes) return paths;
  auto document = parse_json(*bytes);
  const Json* staging = document ? member(*document, "staging") : nullptr;
  if (!staging || !staging->is_array()) return paths;
  for (const Json& entry : *staging) {
    if (entry.is_string()) paths.push_back(entry.get<std::string>());
  }
  return paths;
}

Status write_record(const std::filesystem::path& data_dir, const std::vector<std::string>& paths) {
  // An empty list is stored as no file at all, which read_record reads back as an empty list.
  if (paths.empty()) {
    std::error_code ignored;
    std::filesystem::remove(record_path(data_dir), ignored);
    return {};
  }
  Json document = Json::object();
  document["staging"] = paths;
  AtomicWriteOptions options;
  options.new_file_mode = 0600;
  return write_bytes_atomic(record_path(data_dir), compact_json(document), options);
}

// Folders and regular files only, as a move copies them: a link, a pipe or a device
// inside was not put there by a move.
bool holds_only_copies(const std::filesystem::path& staging) {
  // Walks with a stack of open folder handles instead of recursion, opening each child through its
  // parent's handle. The first entry of another kind ends the walk.
  auto root = fs_listing::open_folder(staging);
  if (!root) return false;
  std::vector<file_ops::Handle> pending;
  pending.push_back(std::move(*root));
  while (!pending.empty()) {
    file_ops::Handle folder = std::move(pending.back());
    pending.pop_back();
    auto entries = fs_listing::list_entries(folder);
    if (!entries) return false;
    for (const auto& entry : *entries) {
      if (entry.kind == file_ops::FileKind::regular) continue;
      if (entry.kind != file_ops::FileKind::folder) return false;
      auto child = fs_listing::open_child_folder(folder, entry.name);
      if (!child) return false;
      pending.push_back(std::move(*child));
    }
  }
  return true;
}

enum class Outcome { removed, forget, keep };

Outcome clear_staging(const std::filesystem::path& staging) {
  // A relative path would resolve against the current directory, whatever that is at this start,
  // so it is dropped without a look at the disk.
  if (!staging.is_absolute() || !is_move_staging_name(staging.filename().string())) return Outcome::forget;
  auto info = fs_query::path_info(staging, /*follow_link=*/false);
  // A missing folder needs nothing more, while another error may pass, so that path stays listed
  // for the next start.
  if (!info) return info.error().code == ENOENT ? Outcome::forget : Outcome::keep;
  if (info->kind != file_ops::FileKind::folder || !holds_only_copies(staging)) return Outcome::forget;
  return fs_remove_tree::remove_folder_tree(staging) ? Outcome::removed : Outcome::keep;
}

}  // namespace

bool is_move_staging_name(std::string_view name) {
  // The mark has 15 characters and a UUID 36, so the suffix is 51 and the shortest accepted name
  // 53: a dot, one character of target and the suffix. The length test also keeps the substr start
  // from wrapping below zero.
  const std::size_t suffix = kStagingMark.size() + 36;
  if (name.size() <= suffix + 1 || name.front() != '.') return false;
  const std::string_view tail = name.substr(name.size() - suffix);
  return tail.starts_with(kStagingMark) && is_uuid_text(tail.substr(kStagingMark.size()));
}

Status record_move_staging(const std::filesystem::path& data_dir, const std::filesystem::path& staging) {
  auto paths = read_record(data_dir);
  paths.push_back(staging.string());
  return write_record(data_dir, paths);
}

Status forget_move_staging(const std::filesystem::path& data_dir, const std::filesystem::path& staging) {
  auto paths = read_record(data_dir);
  std::erase(paths, staging.string());
  return write_record(data_dir, paths);
}

std::size_t remove_abandoned_move_staging(const std::filesystem::path& data_dir) {
  const auto paths = read_record(data_dir);
  if (paths.empty()) return 0;
  std::vector<std::string> kept;
  std::size_t removed = 0;
  for (const std::string& path : paths) {
    // With three paths, of which one is removed, one is missing and one fails to delete, the
    // result is 1 and only the last is written back.
    switch (clear_staging(path)) {
      case Outcome::removed: ++removed; break;
      case Outcome::keep: kept.push_back(path); break;
      case Outcome::forget: break;
    }
  }
  (void)write_record(data_dir, kept);  // a record that stays names folders already gone: harmless
  return removed;
}

}  // namespace vellumry::location
