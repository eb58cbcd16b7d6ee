/*
 * Makes the random id and one-time key pair of a sign-in, then derives from the id and public key
 * both the page address and the short confirmation code.
 */
#include "link/link_session.hpp"

#include <cstdint>

#include "crypto/base64url.hpp"
#include "crypto/random.hpp"
#include "link/p256.hpp"

namespace vellumry::link {

Result<LinkSession> link_session_from_scalar(std::string id, std::string_view scalar) {
  auto point = p256_public_point(scalar);
  if (!point) return fail("The sign-in key could not be made on this computer.");
  return LinkSession{std::move(id), crypto::base64url_encode(*point), crypto::SecretBytes(scalar)};
}

Result<LinkSession> new_link_session() {
  auto id_bytes = crypto::random_bytes(32);
  if (!id_bytes) return fail(id_bytes.error());
  // A draw of zero or one not below the group order (about one in 2^32) is drawn again;
  // each discarded draw is wiped when it goes out of scope.
  for (;;) {
    auto scalar = crypto::random_bytes(32);
    if (!scalar) return fail(scalar.error());
    if (p256_scalar_in_range(scalar->view())) {
      return link_session_from_scalar(crypto::base64url_encode(id_bytes->view()), scalar->view());
    }
  }
}

std::string link_page_url(std::string_view origin, const LinkSession& session) {
  std::string url(origin);
  // What follows the # stays in the browser; it is not sent with the page request.
  url += "/notes#device-link=";
  url += session.id;
  // A dot can separate the two because base64url text never contains one.
  url += '.';
  url += session.public_key;
  return url;
}

std::string link_verification_code(std::string_view id, std::string_view public_key) {
  std::string text(kLinkLabel);
  text += ":code:";
  text += id;
  text += ':';
  text += public_key;
  const std::string digest = sha256_bytes(text);
  // The first 32 digest bits lose their lowest two, leaving 30 for six 5-bit characters: a digest
  // starting 01 23 45 67 gives 0x48D159, the groups 0, 4, 17, 20, 10, 25 and the code 04H-MAS.
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits = bits << 8 | static_cast<unsigned char>(digest[i]);
  bits >>= 2;
  static constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string code;
  for (int shift : {25, 20, 15, 10, 5, 0}) {
    if (code.size() == 3) code += '-';
    code += kCrockford[bits >> shift & 31];
  }
  return code;
}

}  // namespace vellumry::link
