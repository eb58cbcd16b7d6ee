#pragma once
// The encrypted notebook engine: the notebook sealed in ".quorvale/notebook.encrypted.json"
// (vault/encrypted/encrypted_file.hpp) under a key made from the vault password. Locked, it holds
// nothing; unlocked, it holds the key (wiped when dropped) and opens the file with it for
// each call that needs the sealed notebook {"vault", "archive"}. The sealed notebook is
// several times the size of the notes (the archive holds every note file as it was), and
// the page holds the document: kept between calls, it would only double what stays resident.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/envelope/envelope_keys.hpp"
#include "vault/envelope/sealed_notebook.hpp"
#include "vault/notebook/notebook_engine.hpp"

namespace vellumry::vault {

class EncryptedEngine final : public NotebookEngine {
 public:
  // Locked.
  EncryptedEngine() = default;
  // Unlocked with the key of the file it seals and the number of entries of that file's
  // archive.
  EncryptedEngine(VaultKey key, std::size_t archived_files);

  Result<std::string> load(const NotebookPlace& at) override;
  // The stored notebook with "vault" replaced by the checked document, written under the
  // held key; a file that no longer opens with it is not replaced.
  Result<SaveNotices> save(const NotebookPlace& at, std::string_view document, const SaveDurable& durable) override;
  void lock() override;
  Result<SecurityStatus> security_status(const NotebookPlace& at) override;
  Result<Json> unlock(const NotebookPlace& at, std::string_view password) override;
  Status change_password(const NotebookPlace& at, std::string_view current, std::string_view next) override;
  Result<Json> backup(const NotebookPlace& at) override;
  Result<Json> migration_archive(const NotebookPlace& at) const override;
  EncryptedEngine* encrypted() override { return this; }

  // Unlocked while its key is held.
  bool is_unlocked() const { return key_.has_value(); }
  // nullptr while locked.
  const VaultKey* key() const { return key_ ? &*key_ : nullptr; }
  // The number of entries of the stored archive; 0 when locked or not an array.
  std::size_t archived_file_count() const { return is_unlocked() ? archived_files_ : 0; }

  // The stored sealed notebook, opened with the held key. Only while unlocked.
  Result<SealedNotebook> open_sealed(const std::filesystem::path& folder) const;

  // Writes `next` under the held key. Only while unlocked; a failed write changes nothing.
  Status store(const std::filesystem::path& folder, const SealedNotebook& next);

 private:
  std::optional<VaultKey> key_;
  std::size_t archived_files_ = 0;
};

}  // namespace vellumry::vault
