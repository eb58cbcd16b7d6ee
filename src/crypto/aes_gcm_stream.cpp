/*
 * Runs one AES-256-GCM operation over an OpenSSL context that the stream owns. start fixes the
 * direction, key, nonce and associated data, update transforms the pieces in order, and seal_tag
 * or tag_holds finishes the operation, after which no more data may follow. When opening, update
 * hands out plaintext before it is authenticated, so the caller must discard it unless tag_holds
 * returns true.
 */
#include "crypto/aes_gcm_stream.hpp"

#include <openssl/evp.h>

#include <limits>

#include "crypto/aes_gcm.hpp"

namespace vellumry::crypto {
namespace {

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

void AesGcmStream::Free::operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }

std::optional<AesGcmStream> AesGcmStream::start(Direction direction, const SecretBytes& key, std::string_view nonce,
                                                std::string_view associated) {
  if (key.size() != 32 || nonce.size() != kGcmNonceBytes) return std::nullopt;
  EVP_CIPHER_CTX* raw = EVP_CIPHER_CTX_new();
  if (!raw) return std::nullopt;
  // The stream owns the context from here on, so each early return below frees it.
  AesGcmStream stream(direction, raw);
  const int encrypt = direction == Direction::seal ? 1 : 0;
  int length = 0;
  // The cipher is chosen first without a key, because the nonce length has to be set before the
  // nonce itself is given.
  if (EVP_CipherInit_ex(raw, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1 ||
      EVP_CIPHER_CTX_ctrl(raw, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_CipherInit_ex(raw, nullptr, nullptr, key.data(), bytes_of(nonce), encrypt) != 1) {
    return std::nullopt;
  }
  // A null output marks the input as associated data: authenticated but not encrypted, and due
  // before the first update.
  if (!associated.empty() &&
      EVP_CipherUpdate(raw, nullptr, &length, bytes_of(associated), static_cast<int>(associated.size())) != 1) {
    return std::nullopt;
  }
  return stream;
}

bool AesGcmStream::update(std::string_view in, std::uint8_t* out) {
  // The cipher counts in int: a larger piece goes in several calls.
  constexpr std::size_t kMaxCall = std::numeric_limits<int>::max() / 2;
  // GCM output is as long as its input, so one offset serves both sides. A piece of 2147483648
  // bytes goes as 1073741823, 1073741823 and 2.
  for (std::size_t at = 0; at < in.size(); at += kMaxCall) {
    const std::string_view part = in.substr(at, kMaxCall);
    int length = 0;
    if (EVP_CipherUpdate(context_.get(), out + at, &length, bytes_of(part), static_cast<int>(part.size())) != 1 ||
        static_cast<std::size_t>(length) != part.size()) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> AesGcmStream::seal_tag() {
  if (direction_ != Direction::seal) return std::nullopt;
  unsigned char rest[16];
  int length = 0;
  // The tag can be read only after this final step, which itself yields no bytes in GCM.
  if (EVP_CipherFinal_ex(context_.get(), rest, &length) != 1) return std::nullopt;
  std::string tag(kGcmTagBytes, '\0');
  if (EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagBytes), tag.data()) != 1) {
    return std::nullopt;
  }
  return tag;
}

bool AesGcmStream::tag_holds(std::string_view tag) {
  if (direction_ != Direction::open || tag.size() != kGcmTagBytes) return false;
  std::string copy(tag);
  unsigned char rest[16];
  int length = 0;
  // The expected tag must be set before the final step, since that step does the comparison.
  return EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagBytes), copy.data()) == 1 &&
         EVP_CipherFinal_ex(context_.get(), rest, &length) == 1;
}

}  // namespace vellumry::crypto
