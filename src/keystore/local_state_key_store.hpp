#pragma once
// The key store over the file "Local State" in the data folder: one random 32-byte key,
// kept protected by the per-user data protection, seals each text with AES-256-GCM as
// base64("v10" + nonce + ciphertext + tag). The key is read again for every operation.
#include <filesystem>

#include "crypto/secret_bytes.hpp"
#include "keystore/key_store.hpp"
#include "platform/data_protection.hpp"

namespace vellumry::keystore {

class LocalStateKeyStore final : public KeyStore {
 public:
  LocalStateKeyStore(std::filesystem::path local_state, data_protection::DataProtection protection)
      : local_state_(std::move(local_state)), protection_(std::move(protection)) {}

  Result<std::string> encrypt(std::string_view text) override;
  Result<std::string> decrypt(std::string_view sealed) override;

  const std::filesystem::path& path() const { return local_state_; }

 private:
  std::filesystem::path local_state_;
  data_protection::DataProtection protection_;
};

// Reads the key from `local_state`; with `create` set and no file yet, makes and stores a
// new one (0600, never replacing a file that appeared meanwhile).
Result<crypto::SecretBytes> load_or_create_key(const std::filesystem::path& local_state,
                                               const data_protection::DataProtection& protection, bool create);

}  // namespace vellumry::keystore
