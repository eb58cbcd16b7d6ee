#pragma once
// The open notebook: one record behind the application state's notebook lock. Every
// operation here is called with that lock held.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "keystore/key_store.hpp"
#include "crypto/secret_bytes.hpp"
#include "vault/sealed_notebook.hpp"

namespace vellumry::vault {

inline constexpr const char* kInvalidNotebook = "Invalid notebook.";
inline constexpr const char* kInvalidNote = "Invalid note.";
inline constexpr const char* kIndexInvalid = "The notebook index is invalid.";
inline constexpr const char* kSyncNeedsReconnecting =
    "Sync needs to be reconnected: the key that protects its connection on this computer is missing or damaged. "
    "Your notes are not affected.";
inline constexpr const char* kVaultLocked = "VAULT_LOCKED";
inline constexpr const char* kUnlockBeforeSaving = "Unlock your notebook before saving.";
inline constexpr const char* kIndexTooLarge =
    "The notebook was not saved: its index would be larger than Vellumry can open again. Nothing was written.";
inline constexpr std::size_t kMaxNotes = 10000;
inline constexpr std::size_t kMaxBodyUnits = 500000;

// The key of an unlocked encrypted notebook; its bytes are wiped when dropped.
struct VaultKey {
  std::string id;
  std::string salt;
  crypto::SecretBytes key;
};

// note id -> the editId it had (nullopt: the note had none).
using EditIdCache = std::unordered_map<std::string, std::optional<Json>>;

struct Vault {
  std::filesystem::path folder;                     // absolute, fixed for the record's life
  std::unique_ptr<keystore::KeyStore> key_store;    // seals the sync settings of the index
  std::optional<VaultKey> key;                      // present only while unlocked
  std::optional<SealedNotebook> sealed;             // the unlocked sealed notebook
  EditIdCache edit_ids;                             // as last loaded or written
  Json files = Json::object();                      // note id -> relative path of its file
  std::unordered_map<std::string, std::string> digests;  // note id -> SHA-256 of its file's text
  bool encrypted = false;                           // once true, stays true
  bool stale_temps_removed = false;                 // swept once, at the first load
};

// A record for `folder` made absolute (lexically: links not resolved, disk untouched).
Result<Vault> open_vault(const std::filesystem::path& folder, std::unique_ptr<keystore::KeyStore> key_store);

// Forgets the key and the unlocked notebook and empties the caches; cannot fail.
void lock_vault(Vault& vault);

// Whether the folder holds an encrypted notebook (its file or its marker); cached once true.
Result<bool> detect_encrypted_mode(Vault& vault);

// "Invalid notebook." unless the document has a notes array of at most 10,000 notes
// with a 36-character id, a string title and a body of at most 500,000 UTF-16 units,
// and truthy settings.
Status validate_notebook(const Json& document);

// Each note's editId by id; the first note of an id decides, as it is the one that
// owns that id's file.
EditIdCache collect_edit_ids(const Json& notes);

// What a save set aside for the user to find (a note file's text kept in
// ".quorvale/recovered"), one sentence each naming where it went.
using SaveNotices = std::vector<std::string>;

// Stores the document as the notebook's state asks: refused while an encrypted notebook
// is locked; otherwise the note files and the index of a plain notebook.
Result<SaveNotices> save_vault(Vault& vault, const Json& document);

// The stored document: the plain folder's notes and settings (null without an index),
// or the unlocked encrypted notebook's document; "VAULT_LOCKED" while locked.
Result<Json> load_vault(Vault& vault);

struct SecurityStatus {
  bool enabled = false;          // the notebook is encrypted
  bool locked = false;           // encrypted and its key not held
  bool cleanup_pending = false;  // an encrypted notebook's folder still holds readable files
  std::size_t archived_files = 0;  // entries of the unlocked notebook's archive
  bool operator==(const SecurityStatus&) const = default;
};

// The notebook's security state; an encrypted folder is scanned for readable files.
Result<SecurityStatus> vault_security_status(Vault& vault);

// Whether an id is 36 characters, each a hexadecimal digit or "-".
bool is_note_id(std::string_view id);

}  // namespace vellumry::vault
