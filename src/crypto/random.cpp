/*
 * Draws bytes from OpenSSL's generator; random_bytes allocates the buffer and passes on any error
 * from fill_random.
 */
#include "crypto/random.hpp"

#include <openssl/rand.h>

namespace vellumry::crypto {

Status fill_random(std::span<unsigned char> out) {
  // An empty span succeeds without asking the generator.
  if (!out.empty() && RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) return fail(kRandomUnavailable);
  return {};
}

Result<SecretBytes> random_bytes(std::size_t count) {
  SecretBytes bytes(count);
  if (auto filled = fill_random({bytes.data(), bytes.size()}); !filled) return fail(filled.error());
  return bytes;
}

}  // namespace vellumry::crypto
