#include "crypto/aes_gcm.hpp"

#include <openssl/evp.h>

#include <memory>

#include "common/large_buffers.hpp"

namespace vellumry::crypto {
namespace {

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Context new_context() { return Context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::optional<std::string> aes256_gcm_seal(const SecretBytes& key, std::string_view nonce, std::string_view plain,
                                           std::string_view associated) {
  if (key.size() != 32 || nonce.size() != kGcmNonceBytes) return std::nullopt;
  Context context = new_context();
  if (!context) return std::nullopt;
  int length = 0;
  std::string out;
  // Every byte is written below; skip zero-filling a buffer the size of the plaintext.
  // The size is captured: GCC 12 may hand the callback the grown capacity instead.
  const std::size_t out_size = plain.size() + kGcmTagBytes;
  out.resize_and_overwrite(out_size, [out_size](char* data, std::size_t) {
    advise_large_buffer(data, out_size);
    return out_size;
  });
  auto* buffer = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytes_of(nonce)) != 1) {
    return std::nullopt;
  }
  if (!associated.empty() &&
      EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(associated), static_cast<int>(associated.size())) != 1) {
    return std::nullopt;
  }
  if (EVP_EncryptUpdate(context.get(), buffer, &length, bytes_of(plain), static_cast<int>(plain.size())) != 1) {
    return std::nullopt;
  }
  int final_length = 0;
  if (EVP_EncryptFinal_ex(context.get(), buffer + length, &final_length) != 1) return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagBytes),
                          buffer + plain.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

std::optional<SecretBytes> aes256_gcm_open(const SecretBytes& key, std::string_view nonce,
                                           std::string_view sealed_with_tag, std::string_view associated) {
  if (key.size() != 32 || nonce.size() != kGcmNonceBytes || sealed_with_tag.size() < kGcmTagBytes) return std::nullopt;
  const std::size_t plain_size = sealed_with_tag.size() - kGcmTagBytes;
  Context context = new_context();
  if (!context) return std::nullopt;
  SecretBytes plain = SecretBytes::unset(plain_size);
  int length = 0;
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytes_of(nonce)) != 1) {
    return std::nullopt;
  }
  if (!associated.empty() &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(associated), static_cast<int>(associated.size())) != 1) {
    return std::nullopt;
  }
  if (EVP_DecryptUpdate(context.get(), plain.data(), &length, bytes_of(sealed_with_tag),
                        static_cast<int>(plain_size)) != 1) {
    return std::nullopt;
  }
  std::string tag(sealed_with_tag.substr(plain_size));
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagBytes), tag.data()) != 1) {
    return std::nullopt;
  }
  int final_length = 0;
  if (EVP_DecryptFinal_ex(context.get(), plain.data() + length, &final_length) != 1) return std::nullopt;
  return plain;
}

}  // namespace vellumry::crypto
