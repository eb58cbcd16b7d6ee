/*
 * Clears a buffer through OpenSSL's cleanse call; a null pointer or a zero size does nothing.
 */
#include "crypto/wipe.hpp"

#include <openssl/crypto.h>

namespace vellumry::crypto {

void wipe_memory(void* data, std::size_t size) {
  if (data && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace vellumry::crypto
