/*
 * Turns a sealed approval into kit text: decode the fields, agree on a shared value with the
 * session's secret, derive a key, open the ciphertext, then check the text. Each failure on the
 * way answers the same sentence, so callers cannot tell the steps apart. Reading a kit's endpoint
 * is a separate step that needs no session.
 */
#include "link/link_approval.hpp"

#include "common/json.hpp"
#include "common/url.hpp"
#include "common/utf8_text.hpp"
#include "crypto/aes_gcm.hpp"
#include "crypto/base64url.hpp"
#include "link/p256.hpp"

namespace vellumry::link {
namespace {

constexpr std::string_view kKitPrefix = "qn1.";
constexpr std::size_t kMaxKitScalars = 4096;

// Counts the bytes that are not UTF-8 continuation bytes: "é" is 0xC3 0xA9 and counts once. The
// result is meaningful only for valid UTF-8.
std::size_t scalar_count(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

Result<std::string> decode_link_field(std::string_view text, std::size_t shortest, std::size_t longest) {
  // The length is tested before decoding, so an oversized field costs no decoding work.
  if (text.size() < shortest || text.size() > longest) return fail(kApprovalUnreadable);
  auto bytes = crypto::base64url_decode_canonical(text);
  if (!bytes) return fail(kApprovalUnreadable);
  return std::move(*bytes);
}

Result<std::string> open_link_approval(const LinkSession& session, std::string_view enc, std::string_view iv,
                                       std::string_view ciphertext) {
  // Unpadded, 87 characters hold 65 bytes, an uncompressed P-256 point; 16 hold 12 bytes; 22 hold
  // 16, the size of a GCM tag with no ciphertext.
  auto enc_bytes = decode_link_field(enc, 87, 87);
  auto iv_bytes = decode_link_field(iv, 16, 16);
  auto sealed = decode_link_field(ciphertext, 22, 5500);
  auto own_point = decode_link_field(session.public_key, 87, 87);
  if (!enc_bytes || !iv_bytes || !sealed || !own_point) return fail(kApprovalUnreadable);

  // Both secrets below are SecretBytes, wiped on every return.
  auto shared = p256_shared_x(session.secret.view(), *enc_bytes);
  if (!shared) return fail(kApprovalUnreadable);
  // The derived key depends on the label and both public points in this order. The sealing side
  // must join them identically, or the ciphertext will not open.
  std::string info(kLinkLabel);
  info += *enc_bytes;
  info += *own_point;
  auto key = hkdf_sha256_32(session.id, *shared, info);
  if (!key) return fail(kApprovalUnreadable);
  // The session id is also authenticated as associated data, so an approval sealed for a different
  // session fails to open.
  std::string associated(kLinkLabel);
  associated += ':';
  associated += session.id;
  auto plain = crypto::aes256_gcm_open(*key, *iv_bytes, *sealed, associated);
  if (!plain) return fail(kApprovalUnreadable);

  const std::string_view text = plain->view();
  // Validity is tested before counting, as scalar_count relies on it.
  if (!text.starts_with(kKitPrefix) || !is_valid_utf8(text) || scalar_count(text) > kMaxKitScalars) {
    return fail(kApprovalUnreadable);
  }
  // `text` only views `plain`, which ends with this function, so the caller gets a copy.
  return std::string(text);
}

// After its prefix a kit is base64url text holding a JSON object. Only the endpoint's origin is
// answered, so a path or query in the URL is dropped.
std::optional<std::string> connection_kit_endpoint(std::string_view kit) {
  if (!kit.starts_with(kKitPrefix)) return std::nullopt;
  auto json_text = crypto::base64url_decode_canonical(kit.substr(kKitPrefix.size()));
  if (!json_text) return std::nullopt;
  auto json = parse_json(*json_text);
  if (!json || !json->is_object()) return std::nullopt;
  auto endpoint = string_member(*json, "endpoint");
  if (!endpoint) return std::nullopt;
  auto url = parse_url(*endpoint);
  if (!url) return std::nullopt;
  return url->origin();
}

}  // namespace vellumry::link
