/*
 * Derives public keys, shared X coordinates and HKDF keys with OpenSSL, keeping nothing between
 * calls. A scalar is used only when it is 32 bytes long and in range. The curve and HKDF functions
 * report bad input and an OpenSSL failure alike, as nullopt or false, so callers cannot tell the
 * two apart.
 */
#include "link/p256.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>

#include <memory>

#include "common/release_with.hpp"

namespace vellumry::link {
namespace {

constexpr std::size_t kPointBytes = 65;
constexpr std::size_t kScalarBytes = 32;

using Group = std::unique_ptr<EC_GROUP, ReleaseWith<EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, ReleaseWith<EC_POINT_free>>;
using Bn = std::unique_ptr<BIGNUM, ReleaseWith<BN_clear_free>>;
using BnCtx = std::unique_ptr<BN_CTX, ReleaseWith<BN_CTX_free>>;

Group p256() { return Group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1)); }

// The length is not checked here: a shorter or longer string converts too, so callers compare the
// size with kScalarBytes. BN_clear_free wipes the number on release.
Bn scalar_bn(std::string_view scalar) {
  return Bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(scalar.data()), static_cast<int>(scalar.size()), nullptr));
}

// Zero and the order itself would both give the point at infinity, so 1 and order - 1 are the
// outermost values accepted.
bool in_range(const EC_GROUP* group, const BIGNUM* s) {
  return !BN_is_zero(s) && !BN_is_negative(s) && BN_cmp(s, EC_GROUP_get0_order(group)) < 0;
}

}  // namespace

bool p256_scalar_in_range(std::string_view scalar) {
  Group group = p256();
  Bn s = scalar_bn(scalar);
  return scalar.size() == kScalarBytes && group && s && in_range(group.get(), s.get());
}

std::optional<std::string> p256_public_point(std::string_view scalar) {
  Group group = p256();
  Bn s = scalar_bn(scalar);
  BnCtx ctx(BN_CTX_new());
  if (scalar.size() != kScalarBytes || !group || !s || !ctx || !in_range(group.get(), s.get())) return std::nullopt;
  Point point(EC_POINT_new(group.get()));
  // The scalar goes in the generator slot; the two nulls mean that no second point is added.
  if (!point || EC_POINT_mul(group.get(), point.get(), s.get(), nullptr, nullptr, ctx.get()) != 1) {
    return std::nullopt;
  }
  std::string out(kPointBytes, '\0');
  if (EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED,
                         reinterpret_cast<unsigned char*>(out.data()), out.size(), ctx.get()) != kPointBytes) {
    return std::nullopt;
  }
  return out;
}

std::optional<crypto::SecretBytes> p256_shared_x(std::string_view scalar, std::string_view point_bytes) {
  if (point_bytes.size() != kPointBytes || point_bytes[0] != 0x04 || scalar.size() != kScalarBytes) {
    return std::nullopt;
  }
  Group group = p256();
  Bn s = scalar_bn(scalar);
  BnCtx ctx(BN_CTX_new());
  if (!group || !s || !ctx || !in_range(group.get(), s.get())) return std::nullopt;
  Point peer(EC_POINT_new(group.get()));
  Point shared(EC_POINT_new(group.get()));
  Bn x(BN_new());
  if (!peer || !shared || !x) return std::nullopt;
  // Infinity and points off the curve are turned away before the private scalar is multiplied with
  // the peer point.
  if (EC_POINT_oct2point(group.get(), peer.get(), reinterpret_cast<const unsigned char*>(point_bytes.data()),
                         point_bytes.size(), ctx.get()) != 1 ||
      EC_POINT_is_at_infinity(group.get(), peer.get()) ||
      EC_POINT_is_on_curve(group.get(), peer.get(), ctx.get()) != 1) {
    return std::nullopt;
  }
  // Here the generator slot is null, so the product is the scalar times the peer point alone.
  if (EC_POINT_mul(group.get(), shared.get(), nullptr, peer.get(), s.get(), ctx.get()) != 1 ||
      EC_POINT_is_at_infinity(group.get(), shared.get()) ||
      EC_POINT_get_affine_coordinates(group.get(), shared.get(), x.get(), nullptr, ctx.get()) != 1) {
    return std::nullopt;
  }
  crypto::SecretBytes out(kScalarBytes);
  // Padding keeps the length fixed: an X that fits in 31 bytes comes out as a zero byte and those
  // 31. Without it the output would be shorter and a key derived from it would differ.
  if (BN_bn2binpad(x.get(), out.data(), static_cast<int>(out.size())) != static_cast<int>(kScalarBytes)) {
    return std::nullopt;
  }
  return out;
}

std::optional<crypto::SecretBytes> hkdf_sha256_32(std::string_view salt, const crypto::SecretBytes& ikm,
                                                  std::string_view info) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!kdf) return std::nullopt;
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  // The context holds its own reference to the KDF, so this one can go at once.
  EVP_KDF_free(kdf);
  if (!ctx) return std::nullopt;
  char digest[] = "SHA256";
  // OSSL_PARAM stores pointers, not copies, so the digest name, ikm, salt and info must stay alive
  // until the derive call has returned. The length 0 makes OpenSSL measure the digest name itself.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm.data()), ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end()};
  crypto::SecretBytes key(32);
  const bool ok = EVP_KDF_derive(ctx, key.data(), key.size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return key;
}

std::string sha256_bytes(std::string_view bytes) {
  std::string digest(32, '\0');
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &size, EVP_sha256(), nullptr);
  return digest;
}

}  // namespace vellumry::link
