/*
 * Routes each notebook operation to the engine the record holds. A record starts with the plain
 * engine, and detect_encrypted_mode swaps in the encrypted one once either of its two files is
 * found. Saving, loading and unlocking first reserve the folder, then choose the engine, then call
 * it.
 */
#include "vault/vault.hpp"

#include "files/path_compare.hpp"
#include "vault/encrypted/encrypted_engine.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/notebook/stale_temp_files.hpp"
#include "vault/plain/plain_engine.hpp"

namespace vellumry::vault {
namespace {

// The engine for what the folder holds now.
Result<NotebookEngine*> engine_for_folder(Vault& vault) {
  auto encrypted = detect_encrypted_mode(vault);
  if (!encrypted) return fail(encrypted.error());
  // Taken after the check, since a swap there destroys the former engine and would leave an
  // earlier pointer dangling.
  return vault.engine.get();
}

}  // namespace

Result<Vault> open_vault(const std::filesystem::path& folder, std::unique_ptr<keystore::KeyStore> key_store) {
  auto absolute = absolute_form(folder);
  if (!absolute) return fail("The notebook folder path is empty.");
  Vault vault;
  vault.folder = std::move(*absolute);
  vault.key_store = std::move(key_store);
  vault.engine = std::make_unique<PlainEngine>();
  return vault;
}

Status reserve_notebook(Vault& vault, bool create) { return hold_notebook_lock(vault.lock, vault.folder, create); }

// Touches neither the disk nor the folder's lock, so there is nothing to report.
void lock_vault(Vault& vault) { vault.engine->lock(); }

Result<bool> detect_encrypted_mode(Vault& vault) {
  // Once the encrypted engine is in place the disk is not asked again, so removing the files does
  // not turn the record back to plain.
  if (vault.engine->encrypted()) return true;
  const std::filesystem::path quorvale = vault.folder / ".quorvale";
  // Either file is enough, and the first one found ends the search. A check that fails is an
  // error, not a "no": otherwise a save could go through the plain engine and write readable notes
  // beside an encrypted notebook.
  for (const char* name : {"notebook.encrypted.json", "protected.json"}) {
    auto exists = path_exists(quorvale / name);
    if (!exists) {
      // Named by what stands in the way: the notebook folder itself, or the file.
      if (auto root = NotebookFolder::open_existing(vault.folder); !root) return fail(root.error());
      return fail("The notebook file \".quorvale/" + std::string(name) + "\" could not be checked: " + exists.error());
    }
    if (*exists) {
      // The plain engine's caches describe files the encrypted notebook never reads.
      vault.engine = std::make_unique<EncryptedEngine>();
      return true;
    }
  }
  return false;
}

Result<SaveNotices> save_vault(Vault& vault, std::string_view document, const SaveDurable& durable) {
  if (auto reserved = reserve_notebook(vault, true); !reserved) return fail(reserved.error());
  auto engine = engine_for_folder(vault);
  if (!engine) return fail(engine.error());
  // The result is held, not returned at once, so that finish_save runs after a failed save as
  // well.
  auto saved = (*engine)->save(vault.place(), document, durable);
  (*engine)->finish_save();
  return saved;
}

namespace {

Result<NotebookEngine*> engine_to_load(Vault& vault) {
  // Before the sweep: another copy's temporary files may be in the middle of its save.
  if (auto reserved = reserve_notebook(vault, false); !reserved) return fail(reserved.error());
  // The sweep needs the lock in hand. Without one the flag stays false, and a later load that
  // holds the lock does the sweep.
  if (!vault.stale_temps_removed && vault.lock) {
    remove_stale_temp_files(vault.folder);
    vault.stale_temps_removed = true;
  }
  return engine_for_folder(vault);
}

}  // namespace

Result<std::string> load_vault(Vault& vault) {
  auto engine = engine_to_load(vault);
  if (!engine) return fail(engine.error());
  return (*engine)->load(vault.place());
}

// Reserves nothing, so asking for the status does not take the folder's lock, though it may still
// swap the engine.
Result<SecurityStatus> vault_security_status(Vault& vault) {
  auto engine = engine_for_folder(vault);
  if (!engine) return fail(engine.error());
  return (*engine)->security_status(vault.place());
}

Json security_status_json(const SecurityStatus& status) {
  Json answer = Json::object();
  answer["enabled"] = status.enabled;
  answer["locked"] = status.locked;
  answer["cleanupPending"] = status.cleanup_pending;
  answer["archivedFiles"] = status.archived_files;
  return answer;
}

Result<Json> unlock_vault(Vault& vault, std::string_view password) {
  if (auto reserved = reserve_notebook(vault, false); !reserved) return fail(reserved.error());
  // Looking at the folder first lets an unlock work on a fresh record, whose engine is still the
  // plain one.
  auto engine = engine_for_folder(vault);
  if (!engine) return fail(engine.error());
  return (*engine)->unlock(vault.place(), password);
}

// Only an unlocked notebook changes its password: the folder need not be looked at.
Status change_vault_password(Vault& vault, std::string_view current, std::string_view next) {
  if (auto reserved = reserve_notebook(vault, false); !reserved) return reserved;
  return vault.engine->change_password(vault.place(), current, next);
}

Result<Json> encrypted_backup(Vault& vault) {
  auto engine = engine_for_folder(vault);
  if (!engine) return fail(engine.error());
  return (*engine)->backup(vault.place());
}

// Asks the engine already in place; the record is const, so no detection can swap it here.
Result<Json> migration_archive(const Vault& vault) { return vault.engine->migration_archive(vault.place()); }

}  // namespace vellumry::vault
