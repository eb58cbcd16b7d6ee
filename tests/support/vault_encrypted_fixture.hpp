#pragma once
// Encrypted test notebooks. A key derivation costs a fifth of a second, so one notebook
// is encrypted once per test binary and each test works on a copy of its folder with
// the key already in hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/notebook_fixture.hpp"
#include "vault/enable_encryption.hpp"
#include "vault/encrypted/encrypted_engine.hpp"
#include "vault/encrypted/encrypted_file.hpp"
#include "vault/envelope/envelope.hpp"
#include "vault/vault.hpp"

namespace vellumry::test_support {

inline constexpr const char* kVaultPassword = "tulip harbour violin 42";

inline const std::string kNoteA = note_id("1a2b3c4d", 1);
inline const std::string kNoteB = note_id("5e6f7a8b", 2);

// A document with a member beyond notes and settings, which the encrypted notebook keeps.
inline Json encrypted_sample() {
  Json document = make_document(
      Json::array({make_note(kNoteA, "Plan", "milk\neggs"), make_note(kNoteB, "Réunion", "été ✓", "Work/2024")}));
  document["frontEndOnly"] = Json::object({{"kept", true}});
  return document;
}

// The SecurityStatus object of an encrypted notebook.
inline Json encrypted_status(bool locked, bool cleanup_pending, std::size_t archived_files) {
  return Json{
      {"enabled", true}, {"locked", locked}, {"cleanupPending", cleanup_pending}, {"archivedFiles", archived_files}};
}

inline vault::VaultKey copy_key(const vault::VaultKey& key) {
  return vault::VaultKey{key.id, key.salt, crypto::SecretBytes(key.key.view())};
}

// What the record holds of an encrypted notebook: whether its engine is the encrypted
// one, and that engine's key (nullptr while plain or locked).
inline bool is_encrypted(vault::Vault& vault) { return vault.engine->encrypted() != nullptr; }
inline const vault::VaultKey* held_key(vault::Vault& vault) {
  const vault::EncryptedEngine* engine = vault.engine->encrypted();
  return engine ? engine->key() : nullptr;
}
// The sealed notebook as the unlocked engine opens it from its file; nullopt while plain,
// locked, or when the file does not open with the held key.
inline std::optional<vault::SealedNotebook> opened_sealed(vault::Vault& vault) {
  const vault::EncryptedEngine* engine = vault.engine->encrypted();
  if (!engine || !engine->is_unlocked()) return std::nullopt;
  auto sealed = engine->open_sealed(vault.folder);
  if (!sealed) return std::nullopt;
  return std::move(*sealed);
}

class EncryptedTemplate {
 public:
  static const EncryptedTemplate& get() {
    static const EncryptedTemplate made;
    return made;
  }
  std::filesystem::path folder() const { return dir_ / "notebook"; }
  const vault::VaultKey& key() const { return *key_; }
  const Json& sealed() const { return sealed_; }

 private:
  EncryptedTemplate() {
    vault::Vault vault = open_test_vault(folder());
    if (!save_document(vault, encrypted_sample())) throw std::runtime_error("plain save failed");
    auto status = vault::enable_vault_encryption(vault, kVaultPassword, encrypted_sample());
    if (!status) throw std::runtime_error(status.error());
    key_ = std::make_unique<vault::VaultKey>(copy_key(*held_key(vault)));
    sealed_ = parse_json(opened_sealed(vault)->text()).value();
  }
  TempFolder dir_;
  std::unique_ptr<vault::VaultKey> key_;
  Json sealed_;
};

// A copy of the encrypted template notebook at `folder`, locked.
inline vault::Vault locked_copy(const std::filesystem::path& folder) {
  std::filesystem::copy(EncryptedTemplate::get().folder(), folder, std::filesystem::copy_options::recursive);
  return open_test_vault(folder);
}

// An unlocked encrypted engine under the template's key, its file at `folder` written
// anew to seal `sealed`.
inline std::unique_ptr<vault::EncryptedEngine> unlocked_engine(const std::filesystem::path& folder,
                                                               const vault::SealedNotebook& sealed) {
  auto engine = std::make_unique<vault::EncryptedEngine>(copy_key(EncryptedTemplate::get().key()), 0);
  if (auto stored = engine->store(folder, sealed); !stored) throw std::runtime_error(stored.error());
  return engine;
}

// The same, unlocked as if by its password.
inline vault::Vault unlocked_copy(const std::filesystem::path& folder) {
  vault::Vault vault = locked_copy(folder);
  vault.engine = unlocked_engine(folder, vault::SealedNotebook::from_json(EncryptedTemplate::get().sealed()));
  return vault;
}

// The document sealed in the encrypted file, opened with the key (no derivation).
inline Json stored_sealed(const std::filesystem::path& folder, const vault::VaultKey& key) {
  auto opened = vault::open_envelope_text_with_key(read_text(vault::encrypted_notebook_path(folder)), key);
  return opened ? parse_json(opened->text()).value() : Json(opened.error());
}

}  // namespace vellumry::test_support
