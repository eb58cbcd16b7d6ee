#pragma once
// AES-256-GCM with a 12-byte nonce and a 16-byte tag appended to the ciphertext.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/secret_bytes.hpp"

namespace vellumry::crypto {

constexpr std::size_t kGcmNonceBytes = 12;
constexpr std::size_t kGcmTagBytes = 16;

// Ciphertext followed by the tag; nullopt when the cipher refuses.
std::optional<std::string> aes256_gcm_seal(const SecretBytes& key, std::string_view nonce, std::string_view plain,
                                           std::string_view associated = {});

// The plaintext, or nullopt for a wrong key, a changed byte or a wrong tag.
std::optional<SecretBytes> aes256_gcm_open(const SecretBytes& key, std::string_view nonce,
                                           std::string_view sealed_with_tag, std::string_view associated = {});

}  // namespace vellumry::crypto
