/*
 * Turns the written update trust into checked feed bases and parsed P-256 keys. Each text goes
 * through a strict parser, and the first failure ends the whole build, so no half-filled trust
 * comes out. One set of key texts spans both channels, which ties the two key lists together.
 */
#include "update/release/trust.hpp"

#include <optional>
#include <set>
#include <utility>

#include "common/url.hpp"
#include "crypto/base64.hpp"

namespace vellumry::update {
namespace {

constexpr const char* kBadUrl = "Invalid update URL.";
constexpr const char* kBadKey = "Invalid update public key.";

// `seen` is shared by the calls for both channels, so a key text listed for stable is refused when
// it turns up again under dev.
Result<std::vector<ChannelKey>> parse_channel_keys(const std::vector<std::string>& list, std::set<std::string>& seen) {
  if (list.size() < 2 || list.size() > 8) return fail("Update trust needs an active and spare key per channel.");
  std::vector<ChannelKey> keys;
  for (const std::string& text : list) {
    if (!seen.insert(text).second) return fail("Update signing keys must be distinct.");
    auto der = decode_strict_base64(text, false);
    if (!der) return fail(kBadKey);
    auto key = crypto::P256PublicKey::from_spki_der(*der);
    if (!key) return fail(kBadKey);
    keys.push_back({text, std::move(*key)});
  }
  return keys;
}

}  // namespace

Result<std::string> parse_update_url(std::string_view text) {
  if (text.size() > 2048) return fail(kBadUrl);
  for (unsigned char c : text) {
    // Space, controls, '%', '\\' and every byte of a non-ASCII character (which covers
    // Unicode white space and the byte-order mark) are refused.
    if (c <= 0x20 || c >= 0x7F || c == '%' || c == '\\') return fail(kBadUrl);
  }
  constexpr std::string_view kScheme = "https://";
  if (!text.starts_with(kScheme)) return fail(kBadUrl);
  // Without a '/', '?' or '#' the search gives npos; the count is then huge and substr clamps it
  // to the end of the text.
  const auto authority = text.substr(kScheme.size(), text.find_first_of("/?#", kScheme.size()) - kScheme.size());
  if (authority.find('@') != std::string_view::npos) return fail(kBadUrl);
  auto url = parse_url(text);
  if (!url || url->scheme != "https" || !url->query.empty() || !url->fragment.empty()) return fail(kBadUrl);
  // A bare trailing '?' or '#' parses as an empty query or fragment and passes the test above, so
  // the text itself is searched.
  if (text.find_first_of("?#") != std::string_view::npos) return fail(kBadUrl);
  // Dot segments would be resolved away: the text would not be the address fetched.
  const auto path = text.substr(
      text.find('/', kScheme.size()) == std::string_view::npos ? text.size() : text.find('/', kScheme.size()));
  if (path.find("/./") != std::string_view::npos || path.find("/../") != std::string_view::npos ||
      path.ends_with("/.") || path.ends_with("/..")) {
    return fail(kBadUrl);
  }
  // Refusing whatever the parser rewrote keeps one spelling per address, which the prefix test in
  // make_update_trust relies on.
  if (url->href != text) return fail(kBadUrl);
  return url->href;
}

Result<std::string> decode_strict_base64(std::string_view text, bool signature) {
  constexpr const char* kBad = "Invalid update signature or key.";
  auto out = text.empty() ? std::nullopt : crypto::base64_decode(text);
  if (!out || (signature && out->size() != 64)) return fail(kBad);
  return std::move(*out);
}

Result<UpdateTrust> make_update_trust(const TrustTexts& texts) {
  auto feed = parse_update_url(texts.feed_url);
  if (!feed) return fail(feed.error());
  auto dev = parse_update_url(texts.dev_feed_url.empty() ? texts.feed_url : texts.dev_feed_url);
  if (!dev) return fail(dev.error());
  // The channel name is appended straight to the base, so the slash must already be there.
  if (!feed->ends_with('/') || !dev->ends_with('/')) return fail("Invalid update feed base.");
  // Equal bases are allowed. "/updates/" with "/updates/dev/" is refused, while "/updates/" with
  // "/updates-dev/" passes because of the closing slash.
  if (*feed != *dev && (feed->starts_with(*dev) || dev->starts_with(*feed))) {
    return fail("Update feed bases must not nest.");
  }
  std::set<std::string> seen;
  auto stable = parse_channel_keys(texts.stable_keys, seen);
  if (!stable) return fail(stable.error());
  auto dev_keys = parse_channel_keys(texts.dev_keys, seen);
  if (!dev_keys) return fail(dev_keys.error());
  return UpdateTrust{*feed, *dev, std::move(*stable), std::move(*dev_keys)};
}

}  // namespace vellumry::update
