#pragma once
// ECDSA over NIST P-256 with SHA-256: the public keys and signatures of signed releases.
#include <memory>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::crypto {

// A parsed public key; shared because the parsed key is immutable.
class P256PublicKey {
 public:
  // The DER SubjectPublicKeyInfo (RFC 5480) of an elliptic-curve key on P-256, or an
  // error when the bytes are anything else.
  static Result<P256PublicKey> from_spki_der(std::string_view der);
  // Whether `signature` (r||s, 32 bytes each, big-endian) signs `message`.
  bool verifies(std::string_view message, std::string_view signature) const;

 private:
  std::shared_ptr<void> key_;
};

// Whether r and s of a 64-byte r||s signature both lie in 1..n-1 (n: the curve's order).
bool p256_signature_in_range(std::string_view signature);

}  // namespace vellumry::crypto
