#include "vault/archived_removal.hpp"

#include <cerrno>
#include <vector>

#include "crypto/sha256.hpp"
#include "crypto/wipe.hpp"
#include "os/fs_listing.hpp"
#include "vault/encrypted/plaintext_files.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/notebook/parallel_items.hpp"

namespace vellumry::vault {
namespace {

namespace ops = file_ops;

// Files of one folder handled with one open of it; a few runs make one thread's share.
constexpr std::size_t kRunFiles = 64;
constexpr std::size_t kRunsPerThread = 4;

struct Target {
  std::filesystem::path relative;
  std::string digest;
};

// Consecutive entries of one folder.
struct Run {
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::vector<std::string> parts_of(const std::filesystem::path& folder) {
  std::vector<std::string> parts;
  for (const auto& part : folder) parts.push_back(part.string());
  return parts;
}

// Deletes the file `name` of `folder` if its bytes have the SHA-256 `digest`, reading
// and deleting through the same folder handle. Answers whether it is still there.
bool remove_if_unchanged(const ops::Handle& folder, const std::string& name, const std::string& digest) {
  auto opened = fs_listing::open_child_for_reading(folder, name);
  if (!opened) return opened.error().code != ENOENT;  // a failed look counts as present
  if (opened->info.kind != ops::FileKind::regular || opened->info.size > kMaxArchivedFileBytes) return true;
  auto read = ops::read_up_to(opened->handle, kMaxArchivedFileBytes, opened->info.size);
  if (!read) return true;
  const bool unchanged = !read->truncated && crypto::sha256_hex(read->bytes) == digest;
  crypto::wipe_memory(read->bytes.data(), read->bytes.size());
  if (!unchanged) return true;
  // A file renamed over this name since it was opened is another file, and stays.
  auto now = ops::info_in(folder, name, /*follow_link=*/false);
  if (!now) return now.error().code != ENOENT;
  if (!now->same_file(opened->info)) return true;
  auto removed = ops::unlink_in(folder, name);
  return !removed && removed.error().code != ENOENT;
}

}  // namespace

Result<std::size_t> remove_unchanged_files(const std::filesystem::path& notebook, const Json& entries) {
  // Every path is checked before anything is deleted.
  std::vector<Target> targets;
  targets.reserve(entries.size());
  for (const Json& entry : entries) {
    auto relative = notebook_relative_path(string_member(entry, "path").value_or(""));
    if (!relative) return fail(relative.error());
    targets.push_back({std::move(*relative), string_member(entry, "digest").value_or("")});
  }
  std::vector<Run> runs;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const bool joins = !runs.empty() && i - runs.back().begin < kRunFiles &&
                       targets[i].relative.parent_path() == targets[runs.back().begin].relative.parent_path();
    if (joins) {
      runs.back().end = i + 1;
    } else {
      runs.push_back({i, i + 1});
    }
  }

  auto root = fs_listing::open_folder(notebook);
  if (!root) return root.error().code == ENOENT ? 0 : targets.size();
  std::vector<char> left(targets.size(), 0);
  for_each_item(
      runs.size(),
      [&]() -> ItemWork {
        return [&](std::size_t r) {
          const Run run = runs[r];
          // No link is followed on the way to the folder: a file reached through one stays.
          auto folder = fs_listing::open_descendant_folder(*root, parts_of(targets[run.begin].relative.parent_path()));
          for (std::size_t i = run.begin; i < run.end; ++i) {
            if (!folder) {
              left[i] = folder.error().code != ENOENT ? 1 : 0;
              continue;
            }
            left[i] = remove_if_unchanged(*folder, targets[i].relative.filename().string(), targets[i].digest) ? 1 : 0;
          }
        };
      },
      kRunsPerThread);
  std::size_t remaining = 0;
  for (char still : left) remaining += still != 0;
  return remaining;
}

}  // namespace vellumry::vault
