#pragma once
// Keys of the vault envelope: PBKDF2-HMAC-SHA-256 over the vault password with
// 600,000 iterations and a random 32-byte salt. The password is never kept.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/secret_bytes.hpp"

namespace vellumry::vault {

inline constexpr unsigned kKdfIterations = 600000;
inline constexpr std::size_t kSaltBytes = 32;
inline constexpr std::size_t kVaultKeyBytes = 32;
inline constexpr std::size_t kMinNewPasswordUnits = 12;
inline constexpr std::size_t kMaxPasswordUnits = 1024;

inline constexpr const char* kPasswordRule =
    "Use a password between 12 and 1,024 characters. A long, unique passphrase works well.";
inline constexpr const char* kEnterPassword = "Enter your vault password.";

// The key of an unlocked encrypted notebook; its bytes are wiped when dropped.
struct VaultKey {
  std::string id;
  std::string salt;
  crypto::SecretBytes key;
};

// Whether UTF-8 text consists of Unicode White_Space characters alone (false when empty).
bool is_white_space_only(std::string_view utf8);

// The key for `password` (unchanged UTF-8 bytes) and the raw salt bytes.
Result<crypto::SecretBytes> derive_vault_key(std::string_view password, std::string_view salt);

// A new key for a new password: a fresh id, a fresh salt and the derived key.
Result<VaultKey> create_vault_key(std::string_view password);

}  // namespace vellumry::vault
