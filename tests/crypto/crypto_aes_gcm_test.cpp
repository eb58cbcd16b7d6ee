/*
 * Checks AES-256-GCM in its two forms, the one-call seal and open and the piecewise stream,
 * against each other. The one call returns ciphertext with the tag behind it, so the stream test
 * cuts that string at the plaintext length and compares both parts with what the stream yields.
 * Key and nonce are fixed, because the two forms can only be compared byte for byte under the same
 * pair.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/aes_gcm.hpp"
#include "crypto/aes_gcm_stream.hpp"
#include "crypto/secret_bytes.hpp"

namespace vellumry::crypto {
namespace {

// Sizes around the short-string buffer and its doubling, where a buffer sized from
// the capacity rather than the request would show.
TEST(AesGcm, SealedTextIsPlaintextPlusTagAndOpensBackAtEverySize) {
  const SecretBytes key(std::string(32, 'k'));
  const std::string nonce(kGcmNonceBytes, 'n');
  // At size 0 the sealed text is the tag alone, and the wrong associated data must still be
  // refused.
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

// In pieces of any size, the stream seals to the one call's ciphertext and tag, and
// opens it back only with the right tag, associated data and key.
TEST(AesGcm, StreamMatchesTheOneCallAndChecksTheTag) {
  const SecretBytes key(std::string(32, 'k'));
  const std::string nonce(kGcmNonceBytes, 'n');
  // 100003 is a multiple of neither 15 nor 4096, so the last piece is short: 13 bytes and 1699
  // bytes.
  std::string plain(100003, '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7 % 251);
  const std::string whole = *aes256_gcm_seal(key, nonce, plain, "aad");
  const std::string_view tag = std::string_view(whole).substr(plain.size());

  // Returns the stream along with its output, since the tag can be asked for or checked only after
  // the last piece. A null `with` means the shared key.
  const auto run = [&](AesGcmStream::Direction direction, std::string_view in, std::size_t step,
                       std::string_view associated = "aad", const SecretBytes* with = nullptr) {
    auto stream = AesGcmStream::start(direction, with ? *with : key, nonce, associated);
    EXPECT_TRUE(stream);
    std::string out(in.size(), '\0');
    for (std::size_t at = 0; at < in.size(); at += step) {
      // substr clamps the last piece to what is left, which keeps the output inside `out`.
      EXPECT_TRUE(stream->update(in.substr(at, step), reinterpret_cast<std::uint8_t*>(out.data() + at)));
    }
    return std::pair{std::move(out), std::move(*stream)};
  };
  for (std::size_t step : {std::size_t{1}, std::size_t{15}, std::size_t{4096}, plain.size()}) {
    auto [sealed, sealer] = run(AesGcmStream::Direction::seal, plain, step);
    EXPECT_EQ(sealed + sealer.seal_tag().value_or(""), whole) << step;
    auto [opened, opener] = run(AesGcmStream::Direction::open, std::string_view(whole).substr(0, plain.size()), step);
    EXPECT_EQ(opened, plain) << step;
    EXPECT_TRUE(opener.tag_holds(tag)) << step;
  }
  const std::string_view body = std::string_view(whole).substr(0, plain.size());
  std::string wrong_tag(tag);
  wrong_tag[0] ^= 1;
  EXPECT_FALSE(run(AesGcmStream::Direction::open, body, 4096).second.tag_holds(wrong_tag));
  EXPECT_FALSE(run(AesGcmStream::Direction::open, body, 4096, "aae").second.tag_holds(tag));
  const SecretBytes other(std::string(32, 'l'));
  EXPECT_FALSE(run(AesGcmStream::Direction::open, body, 4096, "aad", &other).second.tag_holds(tag));
  // A sealing stream vouches for no tag, not even the right one.
  EXPECT_FALSE(run(AesGcmStream::Direction::seal, plain, 4096).second.tag_holds(tag));
  // A 16-byte key is refused at the start, before any data is taken.
  EXPECT_FALSE(AesGcmStream::start(AesGcmStream::Direction::seal, SecretBytes(std::string(16, 'k')), nonce));
}

}  // namespace
}  // namespace vellumry::crypto
