#pragma once
// The vault envelope: the sealed form of the encrypted notebook file and of encrypted
// backups, shared with the web front end (which seals and opens the same format with
// WebCrypto). AES-256-GCM under a PBKDF2 key; the header is the associated data.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/json.hpp"
#include "common/result.hpp"
#include "crypto/secret_bytes.hpp"
#include "vault/envelope/envelope_keys.hpp"
#include "vault/envelope/sealed_notebook.hpp"

namespace vellumry::vault {

inline constexpr const char* kEnvelopeKind = "quorvale-protected-vault";
inline constexpr const char* kEnvelopeAlgorithm = "AES-256-GCM";
inline constexpr std::size_t kIvBytes = 12;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr std::size_t kMaxCiphertextChars = 200000000;

inline constexpr const char* kEnvelopeDamaged =
    "This encrypted vault is damaged or uses an unsupported format. It has not been replaced.";
inline constexpr const char* kWrongPassword =
    "The password is incorrect, or this encrypted vault has been modified. Your stored vault is unchanged.";
inline constexpr const char* kSealFailed = "The notebook could not be encrypted.";
inline constexpr const char* kVerifyFailed = "The encrypted notebook could not be verified.";
inline constexpr const char* kChangedOnDisk =
    "The encrypted notebook file changed on disk since it was unlocked and no longer opens with its key, so it was "
    "left as it is. Lock the notebook and unlock it again.";

struct ParsedVaultEnvelope {
  std::string id;
  std::string salt;  // the text exactly as the envelope holds it
  std::string salt_bytes;
  std::string iv;
  std::string ciphertext;  // tag included
};

// Reads a stored envelope: any JSON text, as parse_json_reporting reads it. The stored
// form (its compact JSON text, the ciphertext last) is read without running the long text
// through the JSON reader character by character.
Result<Json> parse_envelope_text(std::string_view text);

// The compact JSON text of the header {kind, version, id, algorithm, kdf}; only the id
// and the salt text vary, the rest is always the fixed values.
std::string envelope_aad(std::string_view id, std::string_view salt);

// 36 bytes, each a hexadecimal digit or "-".
bool is_uuid_shaped(std::string_view text);

// The stored form up to the ciphertext's text: the members before "ciphertext", in stored
// order, for a seal with `nonce`, and `,"ciphertext":"`. The pieces of a seal
// (vault/envelope/envelope_pieces.hpp) follow it.
std::string stored_form_opening(const VaultKey& key, std::string_view nonce);

// Tests the format without decrypting; every failure answers kEnvelopeDamaged.
Result<ParsedVaultEnvelope> parse_vault_envelope(const Json& envelope);

// The same for the envelope's text, as parse_envelope_text reads it; text that is not
// JSON answers the reader's message.
Result<ParsedVaultEnvelope> parse_vault_envelope_text(std::string_view text);

// The plaintext, or nullopt when the tag does not verify.
std::optional<crypto::SecretBytes> decrypt_vault_envelope(const ParsedVaultEnvelope& envelope,
                                                          const crypto::SecretBytes& key);

struct OpenedEnvelope {
  VaultKey key;  // the envelope's id and salt with the key derived from the password
  SealedNotebook document;
};

// Opens the envelope's text, as parse_vault_envelope_text reads it, with a password (one
// key derivation); plaintext that is not a JSON object answers kWrongPassword.
Result<OpenedEnvelope> open_envelope_text(std::string text, std::string_view password);

// Opens the envelope's text with the key of the unlocked notebook (no derivation); an
// envelope of another key, or one that does not open, answers kChangedOnDisk.
Result<SealedNotebook> open_envelope_text_with_key(std::string text, const VaultKey& key);

}  // namespace vellumry::vault
