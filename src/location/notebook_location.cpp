/*
 * Keeps the path of one notebook folder in a small JSON file and decides from it, or from a list
 * of candidates, which folder to use. Writing, reading and the comparison helpers all pass paths
 * through the same absolute form. Reading ends in a folder, in nothing usable so that the
 * candidates decide, in a sentence for the user, or in a failure. Nothing is cached, so each
 * resolve reads the file again.
 */
#include "location/notebook_location.hpp"

#include <cerrno>

#include "common/json.hpp"
#include "common/utf8_text.hpp"
#include "crypto/uuid.hpp"
#include "files/atomic_write.hpp"
#include "files/bounded_read.hpp"
#include "files/path_compare.hpp"
#include "location/notebook_inventory.hpp"
#include "os/file_ops.hpp"
#include "os/fs_query.hpp"

namespace vellumry::location {
namespace {

// The file holds one short path; anything larger is not ours.
constexpr std::uint64_t kLocationFileCap = std::uint64_t{64} * 1024;
// Counted in UTF-16 units, where a character above U+FFFF takes two, so 512 such characters fill
// the limit.
constexpr std::size_t kMaxRootUnits = 1024;

// Only ENOENT means absent. Other failures, such as a denied permission, are passed on, so a
// folder that cannot be looked at is not taken for a missing one.
Result<bool> folder_exists(const std::filesystem::path& path) {
  auto info = fs_query::path_info(path, /*follow_link=*/true);
  if (info) return true;
  if (info.error().code == ENOENT) return false;
  return fail(info.error().text());
}

}  // namespace

std::filesystem::path absolute_path_form(const std::filesystem::path& path) {
  auto absolute = absolute_form(path);
  return absolute ? *absolute : path;
}

namespace {

// With both members empty nothing usable is stored; `read_stored` never sets both.
struct Stored {
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> unusable;
};

Result<Stored> read_stored(const std::filesystem::path& file) {
  auto bytes = read_regular_file(file, kLocationFileCap, /*follow_link=*/true);
  if (!bytes) {
    const std::string named = "The stored notebook location \"" + path_text(file) + "\"";
    switch (bytes.error().kind()) {
      case ErrorKind::not_found: return Stored{};
      case ErrorKind::not_regular:
        return Stored{.unusable = named + " is not a regular file, so Vellumry cannot tell where your notebook is."};
      case ErrorKind::too_large:
        return Stored{.unusable = named +
                                  " is larger than a location file can be, so Vellumry cannot tell where "
                                  "your notebook is."};
      default: return fail(named + " could not be read: " + bytes.error().text());
    }
  }
  auto document = parse_json(*bytes);
  if (!document) return Stored{};
  auto root = string_member(*document, "root");
  // The empty test must come before front(), which is undefined on an empty string. A relative
  // path is dropped because its meaning would depend on the working directory.
  if (!root || utf16_units(*root) > kMaxRootUnits || root->empty() || root->front() != '/') return Stored{};
  return Stored{.folder = absolute_path_form(*root)};
}

}  // namespace

Status write_notebook_location(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const std::string root = absolute_path_form(folder).string();
  // JSON text is UTF-8, but a Linux file name may hold other bytes; a name with the byte 0xFF is
  // refused here.
  if (!is_valid_utf8(root)) {
    return fail("This folder's path is not valid text, so it cannot be remembered. Choose another folder.");
  }
  Json document = Json::object();
  document["root"] = root;
  document["version"] = 1;
  AtomicWriteOptions options;
  // A failed write leaves its temporary file; the earlier location file stays as it was.
  options.remove_temp_on_failure = false;
  return write_bytes_atomic(file, pretty_json(document), options);
}

Status reset_notebook_location(const std::filesystem::path& file) {
  auto folder = file_ops::open_folder(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
  if (!folder) {
    if (folder.error().code == ENOENT) return {};
    return fail(folder.error().text());
  }
  auto removed = file_ops::unlink_in(*folder, file.filename().string());
  if (!removed && removed.error().code != ENOENT) return fail(removed.error().text());
  return {};
}

Result<std::filesystem::path> set_aside_notebook_location(const std::filesystem::path& file) {
  auto folder = file_ops::open_folder(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
  if (!folder) return fail(folder.error().text());
  auto uuid = crypto::new_uuid_v4();
  if (!uuid) return fail(uuid.error());
  const std::string name = file.filename().string() + ".unreadable-" + *uuid;
  if (auto renamed = file_ops::rename_in(*folder, file.filename().string(), name, /*replace=*/false); !renamed) {
    return fail(renamed.error().text());
  }
  // The rename changed the folder's entries, so it is the folder that is flushed.
  if (auto flushed = file_ops::flush(*folder); !flushed) return fail(flushed.error().text());
  return file.parent_path() / name;
}

Result<ResolvedLocation> resolve_notebook_location(const std::filesystem::path& file,
                                                   const std::vector<std::filesystem::path>& candidates) {
  auto read = read_stored(file);
  if (!read) return fail(read.error());
  if (read->unusable) return ResolvedLocation{.folder = {}, .available = false, .unusable = read->unusable};
  const auto& stored = read->folder;
  // A stored folder that is missing is still answered, with `available` false. Falling through to
  // the candidates would silently switch to another folder.
  if (stored) {
    auto found = folder_exists(*stored);
    if (!found) return fail(found.error());
    return ResolvedLocation{*stored, *found};
  }
  if (candidates.empty()) return fail("No notebook folder is configured.");
  // Stops before the last candidate: of A, B and C only A and B are looked up, and C is answered
  // as available without a check.
  for (std::size_t i = 0; i + 1 < candidates.size(); ++i) {
    auto found = folder_exists(candidates[i]);
    if (!found) return fail(found.error());
    if (*found) return ResolvedLocation{candidates[i], true};
  }
  return ResolvedLocation{candidates.back(), true};
}

std::string folder_key(const std::filesystem::path& path) {
  std::string key = absolute_path_form(path).string();
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return folder_key(a) == folder_key(b);
}

bool folder_contains(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  const std::string outer_key = folder_key(outer);
  const std::string inner_key = folder_key(inner);
  // The size test keeps the index in range, and the "/" test stops look-alike names. For outer
  // "/home/a" (7 characters), "/home/a/b" has "/" at index 7 and lies inside, while "/home/ab" has
  // "b" there and does not. The key of "/" is empty, so index 0 is tested and every other absolute
  // path lies inside it.
  return inner_key.size() > outer_key.size() && inner_key.starts_with(outer_key) && inner_key[outer_key.size()] == '/';
}

}  // namespace vellumry::location
