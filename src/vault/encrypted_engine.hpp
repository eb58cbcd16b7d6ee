#pragma once
// The encrypted notebook engine: the notebook sealed in ".quorvale/notebook.encrypted.json"
// (vault/encrypted_file.hpp) under a key made from the vault password. Locked, it holds
// nothing; unlocked, it holds the key and the sealed notebook {"vault", "archive"}, both
// wiped when dropped.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/envelope_keys.hpp"
#include "vault/notebook_engine.hpp"
#include "vault/sealed_notebook.hpp"

namespace vellumry::vault {

class EncryptedEngine final : public NotebookEngine {
 public:
  // Locked.
  EncryptedEngine() = default;
  // Unlocked with a key and the notebook it seals.
  EncryptedEngine(VaultKey key, SealedNotebook sealed);

  Result<Json> load(const NotebookPlace& at) override;
  // The held notebook with "vault" replaced by the checked document, written under the
  // held key; the held notebook changes only once the write succeeded.
  Result<SaveNotices> save(const NotebookPlace& at, const NotebookView& notebook) override;
  void lock() override;
  Result<SecurityStatus> security_status(const NotebookPlace& at) override;
  Result<Json> unlock(const NotebookPlace& at, std::string_view password) override;
  Status change_password(const NotebookPlace& at, std::string_view current, std::string_view next) override;
  Result<Json> backup(const NotebookPlace& at) override;
  Result<Json> migration_archive() const override;
  EncryptedEngine* encrypted() override { return this; }

  // Unlocked while both its key and its sealed notebook are held.
  bool is_unlocked() const { return key_ && sealed_; }
  // nullptr while locked.
  const VaultKey* key() const { return key_ ? &*key_ : nullptr; }
  const SealedNotebook* sealed() const { return sealed_ ? &*sealed_ : nullptr; }
  // The number of entries of the held archive; 0 when locked or not an array.
  std::size_t archived_file_count() const;

  // Writes `next` under the held key, then holds it in place of the notebook it drops
  // (whose text is wiped). Only while unlocked; a failed write changes nothing.
  Status store(const std::filesystem::path& folder, SealedNotebook next);

 private:
  std::optional<VaultKey> key_;
  std::optional<SealedNotebook> sealed_;
};

}  // namespace vellumry::vault
