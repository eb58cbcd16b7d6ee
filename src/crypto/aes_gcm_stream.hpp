#pragma once
// AES-256-GCM over data handed over in pieces: the same ciphertext and tag as one call
// over the whole, without a buffer the size of the whole.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/secret_bytes.hpp"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace vellumry::crypto {

class AesGcmStream {
 public:
  enum class Direction { seal, open };
  // nullopt for a key or nonce of the wrong size, or when the cipher refuses.
  static std::optional<AesGcmStream> start(Direction direction, const SecretBytes& key, std::string_view nonce,
                                           std::string_view associated = {});

  // Seals or opens `in` into `out`, which holds in.size() bytes; false when the cipher
  // refuses.
  bool update(std::string_view in, std::uint8_t* out);
  // Sealing: the tag of everything handed over.
  std::optional<std::string> seal_tag();
  // Opening: whether `tag` holds for everything handed over.
  bool tag_holds(std::string_view tag);

 private:
  struct Free {
    void operator()(EVP_CIPHER_CTX* context) const;
  };
  explicit AesGcmStream(Direction direction, EVP_CIPHER_CTX* context) : direction_(direction), context_(context) {}

  Direction direction_;
  std::unique_ptr<EVP_CIPHER_CTX, Free> context_;
};

}  // namespace vellumry::crypto
