/*
 * Overwrites secret bytes on request and before a move assignment replaces them.
 */
#include "crypto/secret_bytes.hpp"

#include "crypto/wipe.hpp"

namespace vellumry::crypto {

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  // Without this test, self-assignment would wipe the secret.
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void SecretBytes::wipe() {
  wipe_memory(bytes_.data(), bytes_.size());
  bytes_.clear();
}

}  // namespace vellumry::crypto
