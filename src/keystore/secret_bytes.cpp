/*
 * Overwrites held bytes before letting them go, on a wipe and before a move assignment takes new
 * ones.
 */
#include "keystore/secret_bytes.hpp"

#include <openssl/crypto.h>

namespace vellumry::keystore {

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void SecretBytes::wipe() {
  // Overwriting comes before clearing, because a cleared buffer reports size 0 and nothing would
  // be overwritten.
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
  bytes_.clear();
}

}  // namespace vellumry::keystore
