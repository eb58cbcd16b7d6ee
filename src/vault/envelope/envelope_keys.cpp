/*
 * Derives a notebook's encryption key from its password. create_vault_key applies the rules for
 * new passwords, draws a random salt and an id, and passes the raw salt to derive_vault_key, which
 * runs PBKDF2. The same password bytes and salt give the same key again, so an existing notebook
 * needs only the second function. Length limits count UTF-16 units, while the derivation takes the
 * UTF-8 bytes as they are.
 */
#include "vault/envelope/envelope_keys.hpp"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cstdint>
#include <memory>

#include "common/release_with.hpp"
#include "common/utf8_text.hpp"
#include "crypto/aes_gcm.hpp"
#include "crypto/random.hpp"
#include "crypto/uuid.hpp"
#include "vault/envelope/envelope_base64url.hpp"

namespace vellumry::vault {
namespace {

// The next code point of well-formed UTF-8 at `i` (advancing it); a stray byte counts as
// itself, which is never white space above 0x7F.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
  const std::uint32_t lead = byte(i);
  std::size_t length = utf8_sequence_length(static_cast<unsigned char>(lead));
  // A sequence cut off by the end of the text is read as its lead byte alone, so no read passes
  // the end.
  if (i + length > s.size()) length = 1;
  std::uint32_t code = lead;
  if (length == 2) code = lead & 0x1F;
  if (length == 3) code = lead & 0x0F;
  if (length == 4) code = lead & 0x07;
  // Each continuation byte adds six bits: E3 80 80 starts as 3, becomes 0xC0 and then 0x3000, the
  // ideographic space.
  for (std::size_t k = 1; k < length; ++k) code = code << 6 | (byte(i + k) & 0x3F);
  i += length;
  return code;
}

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_white_space_only(std::string_view utf8) {
  if (utf8.empty()) return false;
  for (std::size_t i = 0; i < utf8.size();) {
    if (!is_white_space(next_code_point(utf8, i))) return false;
  }
  return true;
}

Result<crypto::SecretBytes> derive_vault_key(std::string_view password, std::string_view salt) {
  const std::size_t units = utf16_units(password);
  // The minimum length is not applied here: it is a rule for choosing a password, not for entering
  // one.
  if (password.empty() || units > kMaxPasswordUnits) return fail(kEnterPassword);

  using Kdf = std::unique_ptr<EVP_KDF, ReleaseWith<EVP_KDF_free>>;
  using KdfContext = std::unique_ptr<EVP_KDF_CTX, ReleaseWith<EVP_KDF_CTX_free>>;
  Kdf kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr));
  // A failed fetch leaves the context null as well, so the one test below covers both failures.
  KdfContext context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
  if (!context) return fail("The vault key could not be derived.");

  // The parameters hold pointers to these two locals, not copies, so both must live until the
  // derivation has run.
  std::uint64_t iterations = kKdfIterations;
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(password.data()), password.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iterations),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end(),
  };
  crypto::SecretBytes key(kVaultKeyBytes);
  if (EVP_KDF_derive(context.get(), key.data(), key.size(), params) != 1) {
    return fail("The vault key could not be derived.");
  }
  return key;
}

Result<VaultKey> create_vault_key(std::string_view password) {
  const std::size_t units = utf16_units(password);
  // Twelve spaces reach the minimum length and are still refused, by the white-space test.
  if (password.empty() || units < kMinNewPasswordUnits || units > kMaxPasswordUnits || is_white_space_only(password)) {
    return fail(kPasswordRule);
  }
  // The derivation uses the raw salt while the result carries it as base64url; whoever derives the
  // key again must decode it first.
  auto salt = crypto::random_bytes(kSaltBytes);
  if (!salt) return fail(salt.error());
  auto id = crypto::new_uuid_v4();
  if (!id) return fail(id.error());
  auto key = derive_vault_key(password, salt->view());
  if (!key) return fail(key.error());
  return VaultKey{std::move(*id), base64url_encode(salt->view()), std::move(*key)};
}

}  // namespace vellumry::vault
