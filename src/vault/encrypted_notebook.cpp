#include "vault/encrypted_notebook.hpp"

#include "vault/encrypted_file.hpp"
#include "vault/envelope.hpp"
#include "vault/envelope_keys.hpp"
#include "vault/envelope_plaintext.hpp"

namespace vellumry::vault {

bool is_unlocked(const Vault& vault) { return vault.key && vault.sealed; }

void replace_sealed(Vault& vault, SealedNotebook sealed) { vault.sealed = std::move(sealed); }

Result<Json> unlock_vault(Vault& vault, std::string_view password) {
  auto encrypted = detect_encrypted_mode(vault);
  if (!encrypted) return fail(encrypted.error());
  if (!*encrypted) return fail(kNotEncrypted);
  auto text = read_encrypted_text(vault.folder);
  if (!text) return fail(text.error());
  auto opened = open_envelope_text(std::move(*text), password);
  if (!opened) return fail(opened.error());
  // On these refusals the new key and the opened text go out of scope, wiped.
  auto stored = opened->document.member("vault");
  if (!stored) return fail(kInvalidNotebook);
  if (auto valid = validate_notebook(*stored); !valid) {
    wipe_json(*stored);
    return fail(valid.error());
  }
  vault.key = std::move(opened->key);  // the previous key is wiped as it goes
  replace_sealed(vault, std::move(opened->document));
  return std::move(*stored);
}

Status save_encrypted_notebook(Vault& vault, const NotebookView& notebook) {
  if (!is_unlocked(vault)) return fail(kUnlockBeforeSaving);
  // The new document takes the place of "vault" (appended when missing); the archive
  // beside it, as large as the notes themselves, is carried over as its text. The
  // cached notebook changes only once the write succeeded.
  SealedNotebook next = vault.sealed->with_member("vault", *notebook.document);
  if (auto written = write_encrypted_notebook(vault.folder, next, *vault.key); !written) return written;
  replace_sealed(vault, std::move(next));
  return {};
}

Status change_vault_password(Vault& vault, std::string_view current, std::string_view next) {
  if (!is_unlocked(vault)) return fail(kUnlockFirst);
  auto text = read_encrypted_text(vault.folder);
  if (!text) return fail(text.error());
  {
    // Only the proof counts: the key and the text it opened are dropped (wiped) at once.
    auto proved = open_envelope_text(std::move(*text), current);
    if (!proved) return fail(proved.error());
  }
  auto key = create_vault_key(next);
  if (!key) return fail(key.error());
  if (auto written = write_encrypted_notebook(vault.folder, *vault.sealed, *key); !written) return written;
  vault.key = std::move(*key);
  return {};
}

Result<Json> encrypted_backup(Vault& vault) {
  auto encrypted = detect_encrypted_mode(vault);
  if (!encrypted) return fail(encrypted.error());
  if (!*encrypted) return fail(kEnableFirst);
  return read_encrypted_notebook(vault.folder);
}

Result<Json> migration_archive(const Vault& vault) {
  if (!is_unlocked(vault)) return fail(kUnlockFirst);
  auto archive = vault.sealed->member("archive");
  return archive ? std::move(*archive) : Json::array();
}

std::size_t archived_file_count(const Vault& vault) {
  return is_unlocked(vault) ? vault.sealed->array_size("archive") : 0;
}

}  // namespace vellumry::vault
