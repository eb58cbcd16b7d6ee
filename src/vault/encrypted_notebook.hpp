#pragma once
// What is done with an encrypted notebook once its password is set: unlocking, saving
// while unlocked, changing the password, the encrypted backup and the migration
// archive. Every operation runs with the notebook lock held.
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/notebook_view.hpp"
#include "vault/vault.hpp"

namespace vellumry::vault {

inline constexpr const char* kNotEncrypted = "This notebook does not use a vault password.";
inline constexpr const char* kUnlockFirst = "Unlock your notebook first.";
inline constexpr const char* kEnableFirst = "Enable vault encryption first.";

// The notebook counts as unlocked while both its key and its sealed notebook are held.
bool is_unlocked(const Vault& vault);

// Opens the encrypted file with the password and caches its key and sealed notebook;
// answers the stored document. A failure leaves the record as it was.
Result<Json> unlock_vault(Vault& vault, std::string_view password);

// The save of an unlocked encrypted notebook: the cached sealed notebook with `vault`
// replaced by the checked document, written under the cached key.
Status save_encrypted_notebook(Vault& vault, const NotebookView& notebook);

// Proves `current` against the file on disk, then rewrites the cached sealed notebook
// under a new key made from `next`.
Status change_vault_password(Vault& vault, std::string_view current, std::string_view next);

// The stored envelope, locked or not.
Result<Json> encrypted_backup(Vault& vault);

// The cached sealed notebook's "archive" as stored, or [] when it has none.
Result<Json> migration_archive(const Vault& vault);

// The number of entries of the cached archive; 0 when locked or not an array.
std::size_t archived_file_count(const Vault& vault);

// Replaces the cached sealed notebook; the text of the one it drops is wiped.
void replace_sealed(Vault& vault, SealedNotebook sealed);

}  // namespace vellumry::vault
