#include "vault/vault.hpp"

#include <cctype>

#include "files/path_compare.hpp"
#include "vault/encrypted_notebook.hpp"
#include "vault/envelope_plaintext.hpp"
#include "vault/notebook_folder.hpp"
#include "vault/notebook_loader.hpp"
#include "vault/notebook_paths.hpp"
#include "vault/notebook_view.hpp"
#include "vault/notebook_writer.hpp"
#include "vault/plaintext_files.hpp"
#include "vault/stale_temp_files.hpp"

namespace vellumry::vault {

bool is_note_id(std::string_view id) {
  if (id.size() != 36) return false;
  for (char c : id) {
    if (c != '-' && !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

Result<Vault> open_vault(const std::filesystem::path& folder, std::unique_ptr<keystore::KeyStore> key_store) {
  auto absolute = absolute_form(folder);
  if (!absolute) return fail("The notebook folder path is empty.");
  Vault vault;
  vault.folder = std::move(*absolute);
  vault.key_store = std::move(key_store);
  return vault;
}

void lock_vault(Vault& vault) {
  vault.key.reset();     // its bytes are wiped as it goes
  vault.sealed.reset();  // so are the sealed notebook's
  vault.edit_ids.clear();
  vault.files = Json::object();
  vault.digests.clear();
}

Result<bool> detect_encrypted_mode(Vault& vault) {
  if (vault.encrypted) return true;
  const std::filesystem::path quorvale = vault.folder / ".quorvale";
  for (const char* name : {"notebook.encrypted.json", "protected.json"}) {
    auto exists = path_exists(quorvale / name);
    if (!exists) {
      // Named by what stands in the way: the notebook folder itself, or the file.
      if (auto root = NotebookFolder::open_existing(vault.folder); !root) return fail(root.error());
      return fail("The notebook file \".quorvale\\" + std::string(name) + "\" could not be checked: " + exists.error());
    }
    if (*exists) {
      vault.encrypted = true;
      return true;
    }
  }
  return false;
}

Status validate_notebook(const Json& document) {
  if (auto view = parse_notebook(document); !view) return fail(view.error());
  return {};
}

EditIdCache collect_edit_ids(const Json& notes) {
  EditIdCache cache;
  if (!notes.is_array()) return cache;
  cache.reserve(notes.size());
  for (const Json& note : notes) {
    const Json* id = member(note, "id");
    if (!id || !id->is_string()) continue;
    const Json* edit_id = member(note, "editId");
    cache.try_emplace(id->get<std::string>(), edit_id ? std::optional<Json>(*edit_id) : std::nullopt);
  }
  return cache;
}

Result<SaveNotices> save_vault(Vault& vault, const Json& document) {
  auto view = parse_notebook(document);
  if (!view) return fail(view.error());
  auto encrypted = detect_encrypted_mode(vault);
  if (!encrypted) return fail(encrypted.error());
  if (*encrypted) {
    if (auto saved = save_encrypted_notebook(vault, *view); !saved) return fail(saved.error());
    return SaveNotices{};
  }
  return write_notebook_folder(vault, *view);
}

Result<Json> load_vault(Vault& vault) {
  if (!vault.stale_temps_removed) {
    remove_stale_temp_files(vault.folder);
    vault.stale_temps_removed = true;
  }
  auto encrypted = detect_encrypted_mode(vault);
  if (!encrypted) return fail(encrypted.error());
  if (*encrypted) {
    if (!vault.key || !vault.sealed) return fail(kVaultLocked);
    auto stored = vault.sealed->member("vault");
    return stored ? std::move(*stored) : Json(nullptr);
  }
  return load_notebook_folder(vault);
}

Result<SecurityStatus> vault_security_status(Vault& vault) {
  auto enabled = detect_encrypted_mode(vault);
  if (!enabled) return fail(enabled.error());
  const bool unlocked = vault.key && vault.sealed;
  const std::size_t archived = *enabled && unlocked ? vault.sealed->array_size("archive") : 0;
  // Readable files left in an encrypted notebook's folder are a cleanup pending; a plain
  // notebook is not scanned.
  bool cleanup_pending = false;
  if (*enabled) {
    auto scan = scan_plaintext_files(vault);
    if (!scan) return fail(scan.error());
    cleanup_pending = !scan->entries.empty();
    wipe_json(scan->entries);
  }
  return SecurityStatus{.enabled = *enabled,
                        .locked = *enabled && !vault.key,
                        .cleanup_pending = cleanup_pending,
                        .archived_files = archived};
}

}  // namespace vellumry::vault
