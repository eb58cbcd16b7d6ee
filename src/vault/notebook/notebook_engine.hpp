#pragma once
// The one interface of the two notebook engines: the plain engine (a folder of Markdown
// note files and an index, vault/plain/plain_engine.hpp) and the encrypted engine (one
// AES-256-GCM file, vault/encrypted/encrypted_engine.hpp). The open notebook (vault/vault.hpp)
// holds one of them and hands it every operation; an engine keeps only what its kind of
// notebook needs between calls. Every call runs with the notebook lock held.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "keystore/key_store.hpp"
#include "vault/notebook/notebook_view.hpp"

namespace vellumry::vault {

inline constexpr const char* kVaultLocked = "VAULT_LOCKED";
inline constexpr const char* kUnlockBeforeSaving = "Unlock your notebook before saving.";
inline constexpr const char* kNotEncrypted = "This notebook does not use a vault password.";
inline constexpr const char* kUnlockFirst = "Unlock your notebook first.";
inline constexpr const char* kEnableFirst = "Enable vault encryption first.";

// Where an engine works: the notebook folder (absolute) and the key store that seals the
// sync settings of a plain index. Both belong to the open notebook and outlive the call.
struct NotebookPlace {
  const std::filesystem::path& folder;
  keystore::KeyStore* key_store;
};

// What a save set aside for the user to find (a note file's text kept in
// ".quorvale/recovered"), one sentence each naming where it went.
using SaveNotices = std::vector<std::string>;

// Hears of a save once the notebook is on disk, before what is left to do (the program's own
// records, freeing the files it replaced: for thousands of files, a second on some disks):
// the caller may answer from there.
using SaveDurable = std::function<void(const SaveNotices&)>;

struct SecurityStatus {
  bool enabled = false;            // the notebook is encrypted
  bool locked = false;             // encrypted and its key not held
  bool cleanup_pending = false;    // an encrypted notebook's folder still holds readable files
  std::size_t archived_files = 0;  // entries of the unlocked notebook's archive
  bool operator==(const SecurityStatus&) const = default;
};

class EncryptedEngine;

class NotebookEngine {
 public:
  virtual ~NotebookEngine() = default;

  // The stored document as the compact JSON text the page is answered: the folder's notes
  // and settings ("null" without an index), or the unlocked encrypted notebook's document;
  // "VAULT_LOCKED" while locked.
  virtual Result<std::string> load(const NotebookPlace& at) = 0;

  // Stores a document given as JSON text already checked as JSON; "Invalid notebook." for
  // one that is not a notebook, refused while an encrypted notebook is locked. `durable` is
  // told once the notebook is on disk, before the engine's own records are brought up to date.
  virtual Result<SaveNotices> save(const NotebookPlace& at, std::string_view document, const SaveDurable& durable) = 0;

  // The rest of a save that its caller need not wait for, once it has answered: the old
  // copies of the files it replaced are freed.
  virtual void finish_save() {}

  // Forgets everything held between calls (a key, the unlocked notebook, the folder's
  // caches); cannot fail.
  virtual void lock() = 0;

  // The security state; an encrypted folder is scanned for readable files.
  virtual Result<SecurityStatus> security_status(const NotebookPlace& at) = 0;

  // Opens the encrypted file with the password and holds its key and content; answers
  // the stored document. A failure leaves the engine as it was.
  virtual Result<Json> unlock(const NotebookPlace& at, std::string_view password) = 0;

  // Proves `current` against the file on disk, then rewrites the notebook under a new key
  // made from `next`.
  virtual Status change_password(const NotebookPlace& at, std::string_view current, std::string_view next) = 0;

  // The stored envelope, locked or not.
  virtual Result<Json> backup(const NotebookPlace& at) = 0;

  // The unlocked notebook's "archive" as stored, or [] when it has none.
  virtual Result<Json> migration_archive(const NotebookPlace& at) const = 0;

  // This engine as the encrypted one, for the migration between the two; nullptr for the
  // plain engine.
  virtual EncryptedEngine* encrypted() { return nullptr; }
};

}  // namespace vellumry::vault
