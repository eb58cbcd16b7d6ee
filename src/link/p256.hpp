#pragma once
// The few P-256 operations the device link needs, over OpenSSL's curve arithmetic.
#include <optional>
#include <string>
#include <string_view>

#include "crypto/secret_bytes.hpp"

namespace vellumry::link {

// Whether 32 big-endian bytes are a usable private scalar: 1 <= s < the group order.
bool p256_scalar_in_range(std::string_view scalar);

// The uncompressed encoding (0x04, X, Y) of scalar times the base point.
std::optional<std::string> p256_public_point(std::string_view scalar);

// The X coordinate of scalar times `point`. The point must be the 65-byte uncompressed
// encoding of a point on the curve other than infinity: the tag is checked here, since
// OpenSSL alone also takes the hybrid tags 6 and 7.
std::optional<crypto::SecretBytes> p256_shared_x(std::string_view scalar, std::string_view point);

// HKDF-SHA-256 (RFC 5869) with 32 bytes of output.
std::optional<crypto::SecretBytes> hkdf_sha256_32(std::string_view salt, const crypto::SecretBytes& ikm,
                                                  std::string_view info);

// The raw 32-byte SHA-256 digest.
std::string sha256_bytes(std::string_view bytes);

}  // namespace vellumry::link
