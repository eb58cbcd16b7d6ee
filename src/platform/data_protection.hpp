#pragma once
// The per-user data protection that the key store relies on: protecting bytes yields
// an opaque blob that only the same user on this machine can open again. A random
// 32-byte wrapping key lives in a 0600 file outside the data folder; a blob is
// "QDP1", a 12-byte nonce and the AES-256-GCM sealing of the bytes (tag last), with the
// user id bound as associated data.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/secret_bytes.hpp"

namespace vellumry::data_protection {

// XDG_STATE_HOME/quorvale-notes/data-protection.key (else ~/.local/state/...), or the
// file of that name inside the test folder in test mode.
std::filesystem::path wrapping_key_path(const std::optional<std::filesystem::path>& test_dir);

class DataProtection {
 public:
  explicit DataProtection(std::filesystem::path wrapping_key_file) : key_file_(std::move(wrapping_key_file)) {}

  // Creates the wrapping key when there is none yet.
  Result<std::string> protect(std::string_view bytes) const;
  // Never creates the wrapping key.
  Result<crypto::SecretBytes> unprotect(std::string_view blob) const;

 private:
  std::filesystem::path key_file_;
};

}  // namespace vellumry::data_protection
