/*
 * Walks a notebook folder and turns its note files, its index and the temporary files of either
 * into archive entries holding path, digest and base64 bytes. The scan keeps a stack of open
 * folders; for each regular file, archive_entry asks is_notebook_file whether it counts, has
 * ContainedFiles check where it lies, and reads it through the folder's open handle. One
 * ContainedFiles serves the whole walk, so the folder's real path is worked out once. A link, or a
 * counted file that cannot be read or is too large, ends the scan with an error instead of a
 * partial result.
 */
#include "vault/plaintext_files.hpp"

#include "crypto/wipe.hpp"

#include <cctype>
#include <cerrno>

#include "crypto/sha256.hpp"
#include "common/utf8_text.hpp"
#include "crypto/base64.hpp"
#include "os/fs_listing.hpp"
#include "os/fs_query.hpp"
#include "vault/notebook_paths.hpp"

namespace vellumry::vault {
namespace {

namespace ops = file_ops;

// ".", 36 characters of hexadecimal digits or "-", ".tmp": the tail that an atomic
// write's temporary file adds to its target's name.
bool is_temp_tail(std::string_view tail) {
  // 41 is the dot, 36 characters and the four of ".tmp".
  if (tail.size() != 41 || tail.front() != '.' || !tail.ends_with(".tmp")) return false;
  for (char c : tail.substr(1, 36)) {
    // The cast matters: isxdigit is undefined for a negative char, which a byte of a non-ASCII
    // name can be.
    if (c != '-' && !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string too_large(std::string_view path) {
  return "The notebook file \"" + std::string(path) + "\" is too large to archive.";
}

// One open folder of the walk and the entries still to visit in it.
struct Frame {
  ops::Handle handle;
  std::filesystem::path full;
  std::vector<std::string> parts;  // relative components, as listed
  std::vector<fs_listing::Entry> entries;
  std::size_t next = 0;
};

Result<Frame> open_frame(ops::Handle handle, std::filesystem::path full, std::vector<std::string> parts) {
  auto entries = fs_listing::list_entries(handle);
  if (!entries) return fail(entries.error().text());
  return Frame{std::move(handle), std::move(full), std::move(parts), std::move(*entries), 0};
}

// Reads one counted file through its folder's handle (never through a link) into an
// archive entry.
Result<Json> archive_entry(ContainedFiles& contained_files, const Frame& frame, const std::string& name) {
  std::string stored;  // with "\" between components, as the archive keeps it
  std::string slashed;
  for (const std::string& part : frame.parts) {
    stored += decode_utf8_lossy(part) + "\\";
    slashed += decode_utf8_lossy(part) + "/";
  }
  stored += decode_utf8_lossy(name);
  slashed += decode_utf8_lossy(name);
  // Null tells the scan that the file does not count, which is not an error. The test comes before
  // the path is resolved and the file opened, so other files are never read.
  if (!is_notebook_file(decode_utf8_lossy(name), slashed)) return Json(nullptr);

  auto contained = contained_files.resolve(stored);
  if (!contained) return fail(contained.error());
  auto opened = fs_listing::open_child_for_reading(frame.handle, name);
  if (!opened) return fail(opened.error().text());
  // The kind is checked again on what was really opened, as the entry may have been replaced since
  // the folder was listed.
  if (opened->info.kind == ops::FileKind::link) return fail(kPointsOutside);
  if (opened->info.kind != ops::FileKind::regular) return fail(ops::OsError{EINVAL}.text());
  if (opened->info.size > kMaxArchivedFileBytes) return fail(too_large(stored));
  auto read = ops::read_up_to(opened->handle, kMaxArchivedFileBytes, opened->info.size);
  if (!read) return fail(read.error().text());
  // The size check above refuses a large file before reading it; this one catches a file that grew
  // past the limit after its size was taken.
  if (read->truncated) return fail(too_large(stored));

  Json entry = Json::object();
  entry["path"] = stored;
  entry["digest"] = crypto::sha256_hex(read->bytes);
  entry["bytes"] = crypto::base64_encode(read->bytes);
  crypto::wipe_memory(read->bytes.data(), read->bytes.size());
  return entry;
}

}  // namespace

bool is_notebook_file(std::string_view name, std::string_view relative) {
  const std::string lowered = ascii_lower(name);
  const std::string_view lower(lowered);
  if (lower.ends_with(".md")) return true;
  // 44 is ".md" plus the 41 of the temporary tail. "Plan.md" with a tail has 48 characters: ".md"
  // is found at 4 and the tail starts at 7.
  if (lower.size() >= 44 && lower.substr(lower.size() - 44, 3) == ".md" &&
      is_temp_tail(lower.substr(lower.size() - 41))) {
    return true;
  }
  constexpr std::string_view kIndex = ".quorvale/notebook.json";
  // Unlike the ".md" test, the index path is compared with its letter case as given.
  if (relative == kIndex) return true;
  return relative.size() == kIndex.size() + 41 && relative.starts_with(kIndex) &&
         is_temp_tail(relative.substr(kIndex.size()));
}

Result<PlaintextScan> scan_plaintext_files(const Vault& vault) {
  PlaintextScan scan;
  // The notebook folder itself may be reached through a link: the user chose it.
  auto root = fs_listing::open_folder(vault.folder);
  if (!root) {
    // A notebook folder that does not exist gives an empty scan, not a failure.
    if (root.error().code == ENOENT) return scan;
    return fail(root.error().text());
  }
  auto first = open_frame(std::move(*root), vault.folder, {});
  if (!first) return fail(first.error());

  ContainedFiles contained_files(vault);
  // Depth first with an explicit stack: a folder's files and sub-folders in listing
  // order, each sub-folder listed after everything inside it.
  std::vector<Frame> stack;
  stack.push_back(std::move(*first));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      // Moved out first, because pop_back destroys the frame. The root is left out of the folders
      // answered.
      std::filesystem::path done = std::move(frame.full);
      const bool is_root = stack.size() == 1;
      stack.pop_back();
      if (!is_root) scan.folders.push_back(std::move(done));
      continue;
    }
    const fs_listing::Entry& entry = frame.entries[frame.next++];
    // A link of any name ends the scan, even one that would not count as a notebook file.
    if (entry.kind == ops::FileKind::link) return fail(kLinkedFiles);
    if (entry.kind == ops::FileKind::folder) {
      // The stack includes the root, so its size is the level the child would have below the root;
      // folders down to level kMaxScanDepth are accepted.
      if (stack.size() > kMaxScanDepth) return fail("The notebook's folders are nested too deeply to scan.");
      auto child = fs_listing::open_child_folder(frame.handle, entry.name);
      if (!child) {
        // Replaced by a link since it was listed.
        if (child.error().code == ELOOP || child.error().code == ENOTDIR) return fail(kLinkedFiles);
        return fail(child.error().text());
      }
      std::vector<std::string> parts = frame.parts;
      parts.push_back(entry.name);
      auto next = open_frame(std::move(*child), frame.full / entry.name, std::move(parts));
      if (!next) return fail(next.error());
      stack.push_back(std::move(*next));  // `frame` is not used past this point
      continue;
    }
    // FIFOs, sockets and devices hold no notes and are never opened.
    if (entry.kind != ops::FileKind::regular) continue;
    auto archived = archive_entry(contained_files, frame, entry.name);
    if (!archived) return fail(archived.error());
    if (!archived->is_null()) scan.entries.push_back(std::move(*archived));
  }
  return scan;
}

Result<std::filesystem::path> resolve_contained_file(const Vault& vault, std::string_view relative) {
  // Works out the folder's real path anew on each call; for many files, keep one ContainedFiles
  // instead.
  return ContainedFiles(vault).resolve(relative);
}

Result<std::filesystem::path> ContainedFiles::resolve(std::string_view relative) {
  const Vault& vault = vault_;
  auto joined = resolve_notebook_path(vault.folder, relative);
  if (!joined) return fail(joined.error());
  // Kept after the first success, so later calls measure against the folder as it was then. A
  // failure is not kept and the next call tries again.
  if (!canonical_folder_) {
    auto found = fs_query::real_path(vault.folder);
    if (!found) return fail(found.error().text());
    canonical_folder_ = std::move(*found);
  }
  const std::filesystem::path* canonical_folder = &*canonical_folder_;
  auto canonical_file = fs_query::real_path(*joined);
  if (!canonical_file) return fail(canonical_file.error().text());

  auto folder_parts = canonical_folder->begin();
  auto file_parts = canonical_file->begin();
  // Compared part by part, since a plain text prefix would let "/a/notes-old/x.md" pass as lying
  // inside "/a/notes".
  for (; folder_parts != canonical_folder->end(); ++folder_parts, ++file_parts) {
    if (file_parts == canonical_file->end() || *file_parts != *folder_parts) return fail(kPointsOutside);
  }
  if (file_parts == canonical_file->end()) return fail(kPointsOutside);  // the folder itself

  // Looks at the unresolved path: a link whose target lies inside the folder passes the comparison
  // above and is refused only here.
  auto info = fs_query::path_info(*joined, /*follow_link=*/false);
  if (!info) return fail(info.error().text());
  if (info->kind == ops::FileKind::link) return fail(kPointsOutside);
  return *joined;
}

std::string archive_match_key(const Json& entry) {
  // A missing path or digest counts as empty, so an entry with neither gives ":".
  return string_member(entry, "path").value_or("") + ":" + string_member(entry, "digest").value_or("");
}

Result<bool> is_notebook_encrypted_at(const std::filesystem::path& folder) {
  auto sealed = path_exists(folder / ".quorvale" / "notebook.encrypted.json");
  // Returns at once on an error or when the sealed index exists; only a clear "no" leads on to the
  // marker file, and either file alone is enough.
  if (!sealed || *sealed) return sealed;
  return path_exists(encrypted_marker_path(folder));
}

std::filesystem::path encrypted_marker_path(const std::filesystem::path& folder) {
  return folder / ".quorvale" / "protected.json";
}

}  // namespace vellumry::vault
