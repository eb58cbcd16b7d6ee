#pragma once
// Bytes from the system's random source, for keys, nonces and identifiers.
#include <cstddef>
#include <span>

#include "common/result.hpp"
#include "crypto/secret_bytes.hpp"

namespace vellumry::crypto {

inline constexpr const char* kRandomUnavailable = "The system's random number source is unavailable.";

// `count` fresh random bytes, wiped when released.
Result<SecretBytes> random_bytes(std::size_t count);

// Fills `out` with random bytes.
Status fill_random(std::span<unsigned char> out);

}  // namespace vellumry::crypto
