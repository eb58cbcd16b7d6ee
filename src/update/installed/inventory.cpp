/*
 * Walks an installation through open folder handles, either to record a digest for each regular
 * file or to copy the tree. The hashing side fills a sorted inventory, which can then be folded
 * into a single digest. The copying side creates entries with owner-only modes and applies the
 * source's modes once the content is in place. Both walks stop at the first error, so the
 * inventory or destination may then be only partly filled.
 */
#include "update/installed/inventory.hpp"

#include "common/utf8_text.hpp"
#include "crypto/sha256.hpp"
#include "files/hashed_copy.hpp"
#include "os/fs_folder_ops.hpp"
#include "os/fs_listing.hpp"
#include "os/fs_sync.hpp"

namespace vellumry::update {
namespace {

namespace ops = file_ops;
constexpr const char* kLink = "An installation contains a filesystem link.";
constexpr const char* kUnsupported = "An installation contains an unsupported file.";

// Recurses with `relative` carrying the path from the root: inside "lib" the entry "a.so" gets the
// key "lib/a.so", at the top just "a.so". An empty folder adds nothing.
Status hash_folder(const ops::Handle& folder, const std::string& relative, InstallationInventory& inventory) {
  auto entries = fs_listing::list_entries(folder);
  if (!entries) return fail(entries.error().text());
  for (const auto& entry : *entries) {
    if (!is_valid_utf8(entry.name)) return fail(kUnsupported);
    std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
    if (entry.kind == ops::FileKind::link) return fail(kLink);
    if (entry.kind == ops::FileKind::folder) {
      auto child = fs_listing::open_child_folder(folder, entry.name);
      if (!child) return fail(child.error().text());
      if (auto walked = hash_folder(*child, path, inventory); !walked) return walked;
      continue;
    }
    if (entry.kind != ops::FileKind::regular) return fail(kUnsupported);
    auto file = fs_listing::open_child_for_reading(folder, entry.name);
    if (!file) return fail(file.error().text());
    // The listing's kind was read before the open, and the name may have come to mean something
    // else since; the opened file itself is asked before its bytes are hashed.
    if (file->info.kind != ops::FileKind::regular) return fail(kUnsupported);
    auto digest = sha256_of_open_file(file->handle);
    if (!digest) return fail(digest.error());
    inventory[path] = std::move(*digest);
  }
  return {};
}

Status copy_folder(const ops::Handle& source, const ops::Handle& destination) {
  auto entries = fs_listing::list_entries(source);
  if (!entries) return fail(entries.error().text());
  for (const auto& entry : *entries) {
    if (entry.kind == ops::FileKind::link) return fail(kLink);
    if (entry.kind == ops::FileKind::folder) {
      // Starts as 0700 so that entries can be created inside even when the source folder is
      // read-only, such as 0555. The source's mode is set only after the recursion has filled the
      // folder.
      if (auto made = fs_folder_ops::create_new_folder_in(destination, entry.name, 0700); !made) {
        return fail(made.error().text());
      }
      auto from = fs_listing::open_child_folder(source, entry.name);
      if (!from) return fail(from.error().text());
      auto to = fs_listing::open_child_folder(destination, entry.name);
      if (!to) return fail(to.error().text());
      if (auto copied = copy_folder(*from, *to); !copied) return copied;
      if (auto moded = fs_folder_ops::set_folder_mode_in(destination, entry.name, entry.mode); !moded) {
        return fail(moded.error().text());
      }
      continue;
    }
    auto in = fs_listing::open_child_for_reading(source, entry.name);
    if (!in) return fail(in.error().text());
    if (in->info.kind != ops::FileKind::regular) return fail(kUnsupported);
    // Only the owner can open the copy while its bytes arrive. The final mode comes from the
    // opened source file, the same one the bytes are read from, and not from the listing.
    auto out = ops::create_new_file(destination, entry.name, 0600);
    if (!out) return fail(out.error().text());
    if (auto copied = copy_hashing(in->handle, *out); !copied) return fail(copied.error());
    if (auto moded = ops::set_mode(*out, in->info.mode); !moded) return fail(moded.error().text());
    // Closed by hand so that an error at closing becomes the answer of the copy.
    if (auto closed = out->close(); !closed) return fail(closed.error().text());
  }
  return {};
}

}  // namespace

// Keys start with `relative`, exactly as in a walk from `root`, so calls for several subfolders
// can fill one inventory. Entries already there stay, unless the walk meets the same key and
// replaces its digest.
Status hash_installation_tree(const std::filesystem::path& root, const std::string& relative,
                              InstallationInventory& inventory) {
  auto top = fs_listing::open_folder(root);
  if (!top) return fail(top.error().text());
  auto folder = relative.empty() ? std::move(top) : ops::open_folder_beneath(*top, relative);
  if (!folder) return fail(folder.error().text());
  return hash_folder(*folder, relative, inventory);
}

Result<InstallationInventory> inventory_installation(const std::filesystem::path& folder) {
  InstallationInventory inventory;
  if (auto walked = hash_installation_tree(folder, "", inventory); !walked) return fail(walked.error());
  return inventory;
}

// The map iterates in key order, so equal content gives an equal digest whatever order the folders
// were listed in.
std::string installation_files_digest(const InstallationInventory& inventory) {
  crypto::Sha256 digest;
  for (const auto& [key, hex] : inventory) {
    digest.update(key);
    // The length is given because a view made from "\0" alone would stop at the NUL and be empty,
    // leaving no border between key and digest.
    digest.update(std::string_view("\0", 1));
    digest.update(hex);
    digest.update("\n");
  }
  return digest.finish_hex();
}

// Creates the destination through its parent's handle. After a failure the part copied so far
// stays on disk; nothing here removes it.
Status copy_installation_tree(const std::filesystem::path& source, const std::filesystem::path& destination) {
  auto parent = ops::open_folder(destination.parent_path());
  if (!parent) return fail(parent.error().text());
  const std::string name = destination.filename().string();
  if (auto made = fs_folder_ops::create_new_folder_in(*parent, name, 0700); !made) return fail(made.error().text());
  auto from = fs_listing::open_folder(source);
  if (!from) return fail(from.error().text());
  auto to = fs_listing::open_child_folder(*parent, name);
  if (!to) return fail(to.error().text());
  if (auto copied = copy_folder(*from, *to); !copied) return copied;
  auto mode = ops::info_of(*from);
  if (mode) fs_folder_ops::set_folder_mode_in(*parent, name, mode->mode);
  // One flush of the file system instead of one per file: a recovery copy of hundreds
  // of files costs one journal commit.
  if (auto synced = fs_sync::sync_file_system(*to); !synced) return fail(synced.error().text());
  // The parent holds the entry that names the copy, so it is flushed last, after the content.
  if (auto flushed = ops::flush(*parent); !flushed) return fail(flushed.error().text());
  return {};
}

}  // namespace vellumry::update
