#pragma once
// The open notebook: the one door through which the program reaches its notebook. It holds
// the folder, the key store and one of the two engines (vault/notebook/notebook_engine.hpp), plain
// until the folder shows an encrypted notebook; the migration between them is
// vault/enable_encryption.hpp. The record sits behind the application state's notebook
// lock, and every operation here is called with that lock held.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "keystore/key_store.hpp"
#include "vault/notebook/notebook_engine.hpp"
#include "vault/notebook/notebook_lock.hpp"

namespace vellumry::vault {

struct Vault {
  std::filesystem::path folder;                   // absolute, fixed for the record's life
  std::unique_ptr<keystore::KeyStore> key_store;  // seals the sync settings of a plain index
  std::unique_ptr<NotebookEngine> engine;         // never null in an opened record
  bool stale_temps_removed = false;               // swept once, at the first load
  std::unique_ptr<NotebookLock> lock;             // held once the notebook is read or written

  NotebookPlace place() const { return {folder, key_store.get()}; }
};

// A record for `folder` made absolute (lexically: links not resolved, disk untouched),
// with the plain engine until the folder is looked at.
Result<Vault> open_vault(const std::filesystem::path& folder, std::unique_ptr<keystore::KeyStore> key_store);

// Takes or keeps the notebook folder's lock (vault/notebook/notebook_lock.hpp) before the folder is
// read for the page or written: refused while another copy of the program has it open.
// `create`: a missing folder is made (a save), else left alone (a load).
Status reserve_notebook(Vault& vault, bool create);

// Forgets the key and the unlocked notebook and empties the caches; cannot fail.
void lock_vault(Vault& vault);

// Whether the folder holds an encrypted notebook (its file or its marker). Once it does,
// the record's engine is the encrypted one, locked, for the rest of the record's life.
Result<bool> detect_encrypted_mode(Vault& vault);

// Stores the document, given as JSON text already checked as JSON, as the notebook's state
// asks: refused while an encrypted notebook is locked; otherwise the note files and the
// index of a plain notebook. `durable` hears of the save once the notebook is on disk.
Result<SaveNotices> save_vault(Vault& vault, std::string_view document, const SaveDurable& durable = {});

// The stored document as the compact JSON text the page is answered: the plain folder's
// notes and settings ("null" without an index), or the unlocked encrypted notebook's
// document; "VAULT_LOCKED" while locked.
Result<std::string> load_vault(Vault& vault);

// The notebook's security state; an encrypted folder is scanned for readable files.
Result<SecurityStatus> vault_security_status(Vault& vault);

// The status as the page reads it: {"enabled", "locked", "cleanupPending", "archivedFiles"}.
Json security_status_json(const SecurityStatus& status);

// Opens the encrypted file with the password and holds its key and sealed notebook;
// answers the stored document. A failure leaves the record as it was.
Result<Json> unlock_vault(Vault& vault, std::string_view password);

// Proves `current` against the file on disk, then rewrites the unlocked notebook under a
// new key made from `next`.
Status change_vault_password(Vault& vault, std::string_view current, std::string_view next);

// The stored envelope, locked or not.
Result<Json> encrypted_backup(Vault& vault);

// The unlocked notebook's "archive" as stored, or [] when it has none.
Result<Json> migration_archive(const Vault& vault);

}  // namespace vellumry::vault
