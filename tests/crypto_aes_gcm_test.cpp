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

}  // namespace
}  // namespace vellumry::crypto
