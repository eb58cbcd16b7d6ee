#include "vault/encrypted_notebook.hpp"

#include "vault/encrypted_file.hpp"
#include "vault/envelope.hpp"
#include "vault/envelope_keys.hpp"
#include "vault/envelope_plaintext.hpp"

namespace vellumry::vault {

bool is_unlocked(const Vault& vault) { return vault.key && vault.sealed; }

void replace_sealed(Vault& vault, Json sealed) {
  if (vault.sealed) wipe_json(*vault.sealed);
  vault.sealed = std::move(sealed);
}

Result<Json> unlock_vault(Vault& vault, std::string_view password) {
  auto encrypted = detect_encrypted_mode(vault);
  if (!encrypted) return fail(encrypted.error());
  if (!*encrypted) return fail(kNotEncrypted);
  auto envelope = read_vault_envelope(vault.folder);
  if (!envelope) return fail(envelope.error());
  auto opened = open_parsed_envelope(std::move(*envelope), password);
  if (!opened) return fail(opened.error());
  // On these refusals the new key goes out of scope, its bytes wiped.
  const Json* stored = member(opened->document, "vault");
  if (!stored) {
    wipe_json(opened->document);
    return fail(kInvalidNotebook);
  }
  if (auto valid = validate_notebook(*stored); !valid) {
    wipe_json(opened->document);
    return fail(valid.error());
  }
  Json answer = *stored;
  vault.key = std::move(opened->key);  // the previous key is wiped as it goes
  replace_sealed(vault, std::move(opened->document));
  return answer;
}

Status save_encrypted_notebook(Vault& vault, const NotebookView& notebook) {
  if (!is_unlocked(vault)) return fail(kUnlockBeforeSaving);
  // The new document takes the place of "vault" in the cached sealed notebook for the
  // write (appended when missing), and leaves it again when the write fails: the archive
  // beside it, as large as the notes themselves, is never copied.
  Json& sealed = *vault.sealed;
  const bool had_vault = sealed.contains("vault");
  Json previous = had_vault ? std::move(sealed["vault"]) : Json();
  sealed["vault"] = *notebook.document;
  Status written = write_encrypted_notebook(vault.folder, sealed, *vault.key);
  Json& dropped = written ? previous : sealed["vault"];
  wipe_json(dropped);
  if (!written) {
    if (had_vault) {
      sealed["vault"] = std::move(previous);
    } else {
      sealed.erase("vault");
    }
  }
  return written;
}

Status change_vault_password(Vault& vault, std::string_view current, std::string_view next) {
  if (!is_unlocked(vault)) return fail(kUnlockFirst);
  auto envelope = read_vault_envelope(vault.folder);
  if (!envelope) return fail(envelope.error());
  {
    // Only the proof counts: the key and the document it opened are dropped at once.
    auto proved = open_parsed_envelope(std::move(*envelope), current);
    if (!proved) return fail(proved.error());
    wipe_json(proved->document);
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
  const Json* archive = member(*vault.sealed, "archive");
  return archive ? *archive : Json::array();
}

std::size_t archived_file_count(const Vault& vault) {
  if (!is_unlocked(vault)) return 0;
  const Json* archive = member(*vault.sealed, "archive");
  return archive && archive->is_array() ? archive->size() : 0;
}

}  // namespace vellumry::vault
