#pragma once
// The one-time key pair of a browser sign-in, its sign-in page address and its
// confirmation code.
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "crypto/secret_bytes.hpp"

namespace vellumry::link {

inline constexpr std::string_view kLinkLabel = "vellumry-device-link-1";

// Move-only, so the private scalar has one owner and is wiped when it goes.
struct LinkSession {
  std::string id;              // base64url of 32 random bytes, 43 characters
  std::string public_key;      // base64url of the uncompressed P-256 point, 87 characters
  crypto::SecretBytes secret;  // the 32-byte big-endian private scalar
};

// A fresh session, or the random source's error text.
Result<LinkSession> new_link_session();

// The session for a known scalar (1 <= scalar < group order); nothing when it is out of
// range. new_link_session draws its scalar and builds the session here.
Result<LinkSession> link_session_from_scalar(std::string id, std::string_view scalar);

// origin + "/notes#device-link=" + id + "." + publicKey.
std::string link_page_url(std::string_view origin, const LinkSession& session);

// "XXX-XXX" in Crockford's base 32, from the two texts exactly as they travel.
std::string link_verification_code(std::string_view id, std::string_view public_key);
inline std::string link_verification_code(const LinkSession& session) {
  return link_verification_code(session.id, session.public_key);
}

}  // namespace vellumry::link
