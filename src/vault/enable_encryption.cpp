#include "vault/enable_encryption.hpp"

#include <algorithm>
#include <unordered_map>

#include "os/file_ops.hpp"
#include "os/fs_folder_ops.hpp"
#include "os/fs_listing.hpp"
#include "vault/archived_removal.hpp"
#include "vault/encrypted/encrypted_engine.hpp"
#include "vault/encrypted/encrypted_file.hpp"
#include "vault/encrypted/plaintext_files.hpp"
#include "vault/encryption_room.hpp"
#include "vault/envelope/envelope_keys.hpp"
#include "vault/envelope/envelope_plaintext.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/notebook/notebook_paths.hpp"

namespace vellumry::vault {
namespace {

// Drops a scan's copies of the notebook's plaintext.
struct WipedScan {
  PlaintextScan scan;
  ~WipedScan() { wipe_json(scan.entries); }
};

Status write_marker(const std::filesystem::path& folder) {
  Json marker = Json::object();
  marker["kind"] = kMarkerKind;
  marker["version"] = 1;
  auto notebook = NotebookFolder::open_or_create(folder);
  if (!notebook) return fail(notebook.error());
  const std::filesystem::path relative = std::filesystem::path(".quorvale") / "protected.json";
  if (auto written = notebook->write_file_atomic(relative, compact_json(marker)); !written) return written;
  return notebook->flush_folders();
}

// The bytes the scanned files take on the drive, from their base64 text.
std::uint64_t readable_bytes(const Json& entries) {
  std::uint64_t total = 0;
  for (const Json& entry : entries) {
    const Json* bytes = member(entry, "bytes");
    if (!bytes || !bytes->is_string()) continue;
    const std::string& text = bytes->get_ref<const std::string&>();
    std::size_t decoded = text.size() / 4 * 3;
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && decoded > 0; --i) --decoded;
    total += decoded;
  }
  return total;
}

// A failure that left the notebook plain, said as such.
std::string not_turned_on(std::string_view cause) {
  std::string text = "Encryption was not turned on, and your notebook stays unencrypted as it was. ";
  text += cause;
  if (!text.ends_with('.')) text += '.';
  return text;
}

// Takes back the encrypted file and the marker (either alone makes the notebook encrypted);
// answers whether the notebook is plain again.
bool take_back(const std::filesystem::path& folder) {
  if (auto quorvale = file_ops::open_folder(folder / ".quorvale")) {
    for (const std::filesystem::path& file : {encrypted_marker_path(folder), encrypted_notebook_path(folder)}) {
      (void)file_ops::unlink_in(*quorvale, file.filename().string());
    }
    (void)file_ops::flush(*quorvale);  // the files are gone either way
  }
  auto encrypted = is_notebook_encrypted_at(folder);
  return encrypted && !*encrypted;
}

// The archive with every scanned entry in it: an entry whose path and digest are
// archived already takes that entry's place, any other is appended. Nothing is removed.
Json merged_archive(std::optional<Json> existing, const Json& scanned) {
  Json archive = existing && existing->is_array() ? std::move(*existing) : Json::array();
  if (existing && !existing->is_array()) wipe_json(*existing);
  std::unordered_map<std::string, std::size_t> first_of;  // match key -> first position
  for (std::size_t i = 0; i < archive.size(); ++i) first_of.try_emplace(archive_match_key(archive[i]), i);
  for (const Json& entry : scanned) {
    auto [found, added] = first_of.try_emplace(archive_match_key(entry), archive.size());
    if (added) {
      archive.push_back(entry);
    } else {
      archive[found->second] = entry;
    }
  }
  return archive;
}

// Removes the scan's emptied sub-folders, inner ones first; ".quorvale" itself stays.
void remove_empty_folders(const std::filesystem::path& notebook, const std::vector<std::filesystem::path>& folders) {
  const std::filesystem::path quorvale = notebook / ".quorvale";
  for (const std::filesystem::path& folder : folders) {
    if (paths_equal(folder, quorvale)) continue;
    auto [inside, rest] = std::mismatch(notebook.begin(), notebook.end(), folder.begin(), folder.end());
    if (inside != notebook.end() || rest == folder.end()) continue;
    auto parent = fs_listing::open_folder(folder.parent_path());
    if (!parent) continue;
    // A folder that is not empty, or that is a link by now, is not removed.
    (void)fs_folder_ops::remove_empty_folder_in(*parent, folder.filename().string());
  }
}

// Deletes each archived file still holding its archived bytes, then the emptied
// folders, and answers the status with what is left behind.
Result<Json> remove_archived(const std::filesystem::path& notebook, const EncryptedEngine& engine, const Json& entries,
                             const std::vector<std::filesystem::path>& folders) {
  auto remaining = remove_unchanged_files(notebook, entries);
  if (!remaining) return fail(remaining.error());
  remove_empty_folders(notebook, folders);

  auto second = scan_plaintext_files(notebook);
  if (!second) return fail(second.error());
  WipedScan left{std::move(*second)};
  return security_status_json({.enabled = true,
                               .locked = false,
                               .cleanup_pending = *remaining > 0 || !left.scan.entries.empty(),
                               .archived_files = engine.archived_file_count()});
}

}  // namespace

Result<Json> enable_vault_encryption(Vault& vault, std::string_view password, const Json& document) {
  auto encrypted = detect_encrypted_mode(vault);
  if (!encrypted) return fail(encrypted.error());
  if (*encrypted) return fail(kAlreadyEncrypted);
  if (auto valid = validate_notebook(document); !valid) return fail(valid.error());
  auto key = create_vault_key(password);
  if (!key) return fail(key.error());

  WipedScan scan;
  {
    auto scanned = scan_plaintext_files(vault.folder);
    if (!scanned) return fail(scanned.error());
    scan.scan = std::move(*scanned);
  }
  SealedNotebook sealed =
      SealedNotebook::empty().with_member("vault", document).with_member("archive", scan.scan.entries);
  const std::uint64_t readable = readable_bytes(scan.scan.entries);
  // The deletions need each entry's path and digest only: its copy of the file goes now.
  for (Json& entry : scan.scan.entries) {
    if (entry.is_object() && entry.contains("bytes")) wipe_json(entry["bytes"]);
  }

  // Refused before anything is written when the drive cannot hold the change.
  auto size = encrypted_notebook_size(sealed, *key);
  if (!size) return fail(size.error());
  if (auto room = check_encryption_room(vault.folder, encryption_room_needed(*size, readable)); !room) {
    return fail(room.error());
  }

  // Until the encrypted file and the marker are both in place (a failed flush of the folder
  // can follow a rename), a failure takes the change back: the notebook stays plain. Only a
  // file that cannot be taken back stands, verified as it was before its rename: the change
  // is then completed.
  Status written = write_encrypted_notebook(vault.folder, sealed, *key);
  if (written) written = write_marker(vault.folder);
  if (!written) {
    if (take_back(vault.folder)) return fail(not_turned_on(written.error().text()));
    if (auto stands = read_sealed_notebook(vault.folder, *key); !stands) {
      return fail("Encryption could not be finished nor taken back: " + written.error());
    }
  }

  // From here on the notebook is encrypted and unlocked; the plain engine's caches go.
  auto unlocked = std::make_unique<EncryptedEngine>(std::move(*key), sealed.array_size("archive"));
  EncryptedEngine& engine = *unlocked;
  vault.engine = std::move(unlocked);

  // The encrypted file holds exactly what was just scanned, verified: the readable files may
  // go. A file changed since the scan no longer matches its digest and stays; one added since
  // is found by the last scan. What cannot go yet is a cleanup pending, which the window shows
  // and the user finishes from there.
  auto status = remove_archived(vault.folder, engine, scan.scan.entries, scan.scan.folders);
  if (status) return status;
  return security_status_json(
      {.enabled = true, .locked = false, .cleanup_pending = true, .archived_files = engine.archived_file_count()});
}

Result<Json> cleanup_archived_files(Vault& vault) {
  EncryptedEngine* engine = vault.engine->encrypted();
  if (!engine || !engine->is_unlocked()) return fail(kUnlockFirst);
  auto first = scan_plaintext_files(vault.folder);
  if (!first) return fail(first.error());
  WipedScan scan{std::move(*first)};

  if (!scan.scan.entries.empty()) {
    auto sealed = engine->open_sealed(vault.folder);
    if (!sealed) return fail(sealed.error());
    Json merged = merged_archive(sealed->member("archive"), scan.scan.entries);
    SealedNotebook next = sealed->with_member("archive", merged);
    wipe_json(merged);
    // Nothing is deleted unless the file holding it is written, read back, verified
    // and its folder flushed.
    if (auto written = engine->store(vault.folder, next); !written) return fail(written.error());
  }

  return remove_archived(vault.folder, *engine, scan.scan.entries, scan.scan.folders);
}

}  // namespace vellumry::vault
