#include "crypto/aes_gcm.hpp"

#include <cstring>

#include "common/large_buffers.hpp"
#include "crypto/aes_gcm_stream.hpp"

namespace vellumry::crypto {

// Both are the stream over one piece.

std::optional<std::string> aes256_gcm_seal(const SecretBytes& key, std::string_view nonce, std::string_view plain,
                                           std::string_view associated) {
  auto stream = AesGcmStream::start(AesGcmStream::Direction::seal, key, nonce, associated);
  if (!stream) return std::nullopt;
  std::string out;
  // Every byte is written below; skip zero-filling a buffer the size of the plaintext.
  // The size is captured: GCC 12 may hand the callback the grown capacity instead.
  const std::size_t out_size = plain.size() + kGcmTagBytes;
  out.resize_and_overwrite(out_size, [out_size](char* data, std::size_t) {
    advise_large_buffer(data, out_size);
    return out_size;
  });
  if (!stream->update(plain, reinterpret_cast<std::uint8_t*>(out.data()))) return std::nullopt;
  auto tag = stream->seal_tag();
  if (!tag) return std::nullopt;
  std::memcpy(out.data() + plain.size(), tag->data(), kGcmTagBytes);
  return out;
}

std::optional<SecretBytes> aes256_gcm_open(const SecretBytes& key, std::string_view nonce,
                                           std::string_view sealed_with_tag, std::string_view associated) {
  if (sealed_with_tag.size() < kGcmTagBytes) return std::nullopt;
  auto stream = AesGcmStream::start(AesGcmStream::Direction::open, key, nonce, associated);
  if (!stream) return std::nullopt;
  const std::size_t plain_size = sealed_with_tag.size() - kGcmTagBytes;
  SecretBytes plain = SecretBytes::unset(plain_size);
  if (!stream->update(sealed_with_tag.substr(0, plain_size), plain.data()) ||
      !stream->tag_holds(sealed_with_tag.substr(plain_size))) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace vellumry::crypto
