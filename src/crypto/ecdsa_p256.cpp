/*
 * Parses P-256 public keys and verifies signatures with OpenSSL. from_spki_der admits a key only
 * after checking its encoding, its type and its curve, so verifies can use the stored key without
 * repeating those checks. verifies repacks the fixed-size r||s into the DER form that OpenSSL
 * expects. p256_signature_in_range needs no key and is not called by verifies, so a caller that
 * wants its answer must ask separately.
 */
#include "crypto/ecdsa_p256.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>
#include <cstring>
#include <string>

namespace vellumry::crypto {
namespace {

// The order n of P-256, big-endian.
constexpr std::array<unsigned char, 32> kOrder = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                                  0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};

// Both sides are 32 big-endian bytes, so memcmp orders them as numbers. Zero and n itself are
// refused.
bool scalar_in_range(const unsigned char* value) {
  bool zero = true;
  for (int i = 0; i < 32; ++i) zero = zero && value[i] == 0;
  return !zero && std::memcmp(value, kOrder.data(), 32) < 0;
}

EVP_PKEY* as_key(const std::shared_ptr<void>& key) { return static_cast<EVP_PKEY*>(key.get()); }

}  // namespace

bool p256_signature_in_range(std::string_view signature) {
  if (signature.size() != 64) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(signature.data());
  return scalar_in_range(bytes) && scalar_in_range(bytes + 32);
}

Result<P256PublicKey> P256PublicKey::from_spki_der(std::string_view der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  // Parsing moves `cursor` past what it consumed, which lets the check below detect trailing
  // bytes.
  EVP_PKEY* raw = d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size()));
  if (!raw) return fail("The key is not a public key.");
  // Takes ownership before the remaining checks, so their error returns free the key. The deleter
  // restores the type that shared_ptr<void> hides.
  std::shared_ptr<void> key(raw, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); });
  if (cursor != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
    return fail("The key has bytes after its end.");
  }
  char group[64] = {};
  std::size_t length = 0;
  // The type is tested first, as only an EC key has a curve to ask for; "prime256v1" is OpenSSL's
  // name for P-256.
  if (!EVP_PKEY_is_a(raw, "EC") ||
      EVP_PKEY_get_utf8_string_param(raw, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) != 1 ||
      std::string(group, length) != "prime256v1") {
    return fail("The key is not a P-256 key.");
  }
  P256PublicKey result;
  result.key_ = std::move(key);
  return result;
}

bool P256PublicKey::verifies(std::string_view message, std::string_view signature) const {
  // A default-constructed P256PublicKey holds no key and verifies nothing.
  if (signature.size() != 64 || !key_) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(signature.data());
  ECDSA_SIG* sig = ECDSA_SIG_new();
  if (!sig) return false;
  BIGNUM* r = BN_bin2bn(bytes, 32, nullptr);
  BIGNUM* s = BN_bin2bn(bytes + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes over r and s only when it succeeds. On failure they must be freed here;
  // after success, freeing `sig` frees them too.
  if (!r || !s || ECDSA_SIG_set0(sig, r, s) != 1) {
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return false;
  }
  // Starting from null makes OpenSSL allocate the buffer, which is why it is released with
  // OPENSSL_free below.
  unsigned char* der = nullptr;
  const int der_length = i2d_ECDSA_SIG(sig, &der);
  ECDSA_SIG_free(sig);
  if (der_length <= 0) return false;
  bool ok = false;
  if (EVP_MD_CTX* context = EVP_MD_CTX_new()) {
    // Only a result of 1 means a match; a mismatch and an internal error both come out as false.
    ok = EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, as_key(key_)) == 1 &&
         EVP_DigestVerify(context, der, static_cast<std::size_t>(der_length),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(context);
  }
  OPENSSL_free(der);
  return ok;
}

}  // namespace vellumry::crypto
