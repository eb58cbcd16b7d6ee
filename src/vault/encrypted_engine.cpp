#include "vault/encrypted_engine.hpp"

#include "vault/encrypted_file.hpp"
#include "vault/envelope.hpp"
#include "vault/envelope_plaintext.hpp"
#include "vault/plaintext_files.hpp"

namespace vellumry::vault {

EncryptedEngine::EncryptedEngine(VaultKey key, SealedNotebook sealed)
    : key_(std::move(key)), sealed_(std::move(sealed)) {}

Result<Json> EncryptedEngine::load(const NotebookPlace&) {
  if (!is_unlocked()) return fail(kVaultLocked);
  auto stored = sealed_->member("vault");
  return stored ? std::move(*stored) : Json(nullptr);
}

Result<SaveNotices> EncryptedEngine::save(const NotebookPlace& at, const NotebookView& notebook) {
  if (!is_unlocked()) return fail(kUnlockBeforeSaving);
  // The new document takes the place of "vault" (appended when missing); the archive
  // beside it, as large as the notes themselves, is carried over as its text.
  if (auto stored = store(at.folder, sealed_->with_member("vault", *notebook.document)); !stored) {
    return fail(stored.error());
  }
  return SaveNotices{};
}

void EncryptedEngine::lock() {
  key_.reset();     // its bytes are wiped as it goes
  sealed_.reset();  // so are the sealed notebook's
}

Result<SecurityStatus> EncryptedEngine::security_status(const NotebookPlace& at) {
  // Readable files left in the folder are a cleanup pending.
  auto scan = scan_plaintext_files(at.folder);
  if (!scan) return fail(scan.error());
  const bool cleanup_pending = !scan->entries.empty();
  wipe_json(scan->entries);
  return SecurityStatus{
      .enabled = true, .locked = !key_, .cleanup_pending = cleanup_pending, .archived_files = archived_file_count()};
}

Result<Json> EncryptedEngine::unlock(const NotebookPlace& at, std::string_view password) {
  auto text = read_encrypted_text(at.folder);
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
  key_ = std::move(opened->key);  // the previous key is wiped as it goes
  sealed_ = std::move(opened->document);
  return std::move(*stored);
}

Status EncryptedEngine::change_password(const NotebookPlace& at, std::string_view current, std::string_view next) {
  if (!is_unlocked()) return fail(kUnlockFirst);
  auto text = read_encrypted_text(at.folder);
  if (!text) return fail(text.error());
  {
    // Only the proof counts: the key and the text it opened are dropped (wiped) at once.
    auto proved = open_envelope_text(std::move(*text), current);
    if (!proved) return fail(proved.error());
  }
  auto key = create_vault_key(next);
  if (!key) return fail(key.error());
  if (auto written = write_encrypted_notebook(at.folder, *sealed_, *key); !written) return written;
  key_ = std::move(*key);
  return {};
}

Result<Json> EncryptedEngine::backup(const NotebookPlace& at) { return read_encrypted_notebook(at.folder); }

Result<Json> EncryptedEngine::migration_archive() const {
  if (!is_unlocked()) return fail(kUnlockFirst);
  auto archive = sealed_->member("archive");
  return archive ? std::move(*archive) : Json::array();
}

std::size_t EncryptedEngine::archived_file_count() const { return is_unlocked() ? sealed_->array_size("archive") : 0; }

Status EncryptedEngine::store(const std::filesystem::path& folder, SealedNotebook next) {
  if (auto written = write_encrypted_notebook(folder, next, *key_); !written) return written;
  sealed_ = std::move(next);
  return {};
}

}  // namespace vellumry::vault
