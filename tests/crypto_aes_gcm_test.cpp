#include <gtest/gtest.h>

#include <string>

#include "crypto/aes_gcm.hpp"
#include "crypto/secret_bytes.hpp"

namespace vellumry::crypto {
namespace {

// Sizes around the short-string buffer and its doubling, where a buffer sized from
// the capacity rather than the request would show.
TEST(AesGcm, SealedTextIsPlaintextPlusTagAndOpensBackAtEverySize) {
  const SecretBytes key(std::string(32, 'k'));
  const std::string nonce(kGcmNonceBytes, 'n');
  for (std::size_t size : {0u, 1u, 4u, 14u, 15u, 16u, 17u, 29u, 30u, 31u, 64u, 100000u}) {
    std::string plain(size, '\0');
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<char>('a' + i % 26);
    auto sealed = aes256_gcm_seal(key, nonce, plain, "aad");
    ASSERT_TRUE(sealed) << size;
    EXPECT_EQ(sealed->size(), size + kGcmTagBytes) << size;
    auto opened = aes256_gcm_open(key, nonce, *sealed, "aad");
    ASSERT_TRUE(opened) << size;
    EXPECT_EQ(opened->view(), plain) << size;
    EXPECT_FALSE(aes256_gcm_open(key, nonce, *sealed, "other")) << size;
  }
}

// The check of a fresh seal reads through a small buffer: a change anywhere, including
// past its first piece, in the tag or in the associated data, is found.
TEST(AesGcm, OpensToChecksEveryPieceTheTagAndTheAssociatedData) {
  const SecretBytes key(std::string(32, 'k'));
  const std::string nonce(kGcmNonceBytes, 'n');
  std::string plain((5u << 20) / 2, '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7 % 251);
  const std::string sealed = *aes256_gcm_seal(key, nonce, plain, "aad");
  EXPECT_TRUE(aes256_gcm_opens_to(key, nonce, sealed, plain, "aad"));
  EXPECT_TRUE(aes256_gcm_opens_to(key, nonce, *aes256_gcm_seal(key, nonce, "", "aad"), "", "aad"));

  const auto changed = [](std::string text, std::size_t at) {
    text[at] ^= 1;
    return text;
  };
  const struct {
    const char* name;
    std::string sealed, plain, associated;
  } refused[] = {
      {"plaintext, first piece", sealed, changed(plain, 10), "aad"},
      {"plaintext, last piece", sealed, changed(plain, plain.size() - 1), "aad"},
      {"ciphertext, second piece", changed(sealed, (1u << 20) + 3), plain, "aad"},
      {"tag", changed(sealed, sealed.size() - 1), plain, "aad"},
      {"associated data", sealed, plain, "aae"},
      {"shorter plaintext", sealed, plain.substr(1), "aad"},
  };
  for (const auto& row : refused) {
    EXPECT_FALSE(aes256_gcm_opens_to(key, nonce, row.sealed, row.plain, row.associated)) << row.name;
  }
  EXPECT_FALSE(aes256_gcm_opens_to(SecretBytes(std::string(32, 'l')), nonce, sealed, plain, "aad"));
}

}  // namespace
}  // namespace vellumry::crypto
