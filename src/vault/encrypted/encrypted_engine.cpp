#include "vault/encrypted/encrypted_engine.hpp"

#include "vault/encrypted/encrypted_file.hpp"
#include "vault/encrypted/plaintext_files.hpp"
#include "vault/envelope/envelope.hpp"
#include "vault/envelope/envelope_plaintext.hpp"
#include "vault/notebook/document_text.hpp"
#include "vault/notebook/scanned_json.hpp"

namespace vellumry::vault {

EncryptedEngine::EncryptedEngine(VaultKey key, std::size_t archived_files)
    : key_(std::move(key)), archived_files_(archived_files) {}

Result<std::string> EncryptedEngine::load(const NotebookPlace& at) {
  if (!is_unlocked()) return fail(kVaultLocked);
  auto sealed = open_sealed(at.folder);
  if (!sealed) return fail(sealed.error());
  auto stored = sealed->member("vault");
  return document_text(stored ? *stored : Json(nullptr));
}

Result<SaveNotices> EncryptedEngine::save(const NotebookPlace& at, std::string_view document,
                                          const SaveDurable& durable) {
  auto parsed = parse_scanned_json(document);
  if (!parsed) return fail(kInvalidNotebook);
  auto notebook = parse_notebook(*parsed);
  if (!notebook) return fail(notebook.error());
  if (!is_unlocked()) return fail(kUnlockBeforeSaving);
  // The new document takes the place of "vault" (appended when missing); the archive
  // beside it, as large as the notes themselves, is carried over as its text.
  auto sealed = open_sealed(at.folder);
  if (!sealed) return fail(sealed.error());
  if (auto stored = store(at.folder, sealed->with_member("vault", *notebook->document)); !stored) {
    return fail(stored.error());
  }
  SaveNotices none;
  if (durable) durable(none);
  return none;
}

void EncryptedEngine::lock() {
  key_.reset();  // its bytes are wiped as it goes
  archived_files_ = 0;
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
  archived_files_ = opened->document.array_size("archive");
  return std::move(*stored);
}

Status EncryptedEngine::change_password(const NotebookPlace& at, std::string_view current, std::string_view next) {
  if (!is_unlocked()) return fail(kUnlockFirst);
  auto text = read_encrypted_text(at.folder);
  if (!text) return fail(text.error());
  // The file proves the password and is the notebook rewritten; the key it was opened
  // with is dropped (wiped) once the new one is in place.
  auto proved = open_envelope_text(std::move(*text), current);
  if (!proved) return fail(proved.error());
  if (proved->key.id != key_->id) return fail(kChangedOnDisk);
  auto key = create_vault_key(next);
  if (!key) return fail(key.error());
  if (auto written = write_encrypted_notebook(at.folder, proved->document, *key); !written) return written;
  key_ = std::move(*key);
  return {};
}

Result<Json> EncryptedEngine::backup(const NotebookPlace& at) { return read_encrypted_notebook(at.folder); }

Result<Json> EncryptedEngine::migration_archive(const NotebookPlace& at) const {
  if (!is_unlocked()) return fail(kUnlockFirst);
  auto sealed = open_sealed(at.folder);
  if (!sealed) return fail(sealed.error());
  auto archive = sealed->member("archive");
  return archive ? std::move(*archive) : Json::array();
}

Result<SealedNotebook> EncryptedEngine::open_sealed(const std::filesystem::path& folder) const {
  if (!is_unlocked()) return fail(kUnlockFirst);
  return read_sealed_notebook(folder, *key_);
}

Status EncryptedEngine::store(const std::filesystem::path& folder, const SealedNotebook& next) {
  if (!is_unlocked()) return fail(kUnlockFirst);
  if (auto written = write_encrypted_notebook(folder, next, *key_); !written) return written;
  archived_files_ = next.array_size("archive");
  return {};
}

}  // namespace vellumry::vault
