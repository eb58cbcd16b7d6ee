#include "update/release/trust.hpp"

#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "common/url.hpp"
#include "crypto/base64.hpp"

namespace vellumry::update {
namespace {

constexpr const char* kNotConfigured = "Update trust is not configured.";
constexpr const char* kBadUrl = "Invalid update URL.";
constexpr const char* kBadKey = "Invalid update public key.";

std::mutex& trust_mutex() {
  static std::mutex mutex;
  return mutex;
}
std::string& trust_document() {
  static std::string document;
  return document;
}

Result<std::vector<ChannelKey>> parse_channel_keys(const Json& document, const char* name,
                                                   std::set<std::string>& seen) {
  const Json* list = member(document, name);
  if (!list || !list->is_array()) return fail(kNotConfigured);
  if (list->size() < 2 || list->size() > 8) return fail("Update trust needs an active and spare key per channel.");
  std::vector<ChannelKey> keys;
  for (const Json& entry : *list) {
    if (!entry.is_string()) return fail(kBadKey);
    const std::string text = entry.get<std::string>();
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
  const auto authority = text.substr(kScheme.size(), text.find_first_of("/?#", kScheme.size()) - kScheme.size());
  if (authority.find('@') != std::string_view::npos) return fail(kBadUrl);
  auto url = parse_url(text);
  if (!url || url->scheme != "https" || !url->query.empty() || !url->fragment.empty()) return fail(kBadUrl);
  if (text.find_first_of("?#") != std::string_view::npos) return fail(kBadUrl);
  // Dot segments would be resolved away: the text would not be the address fetched.
  const auto path = text.substr(text.find('/', kScheme.size()) == std::string_view::npos ? text.size()
                                                                                         : text.find('/', kScheme.size()));
  if (path.find("/./") != std::string_view::npos || path.find("/../") != std::string_view::npos ||
      path.ends_with("/.") || path.ends_with("/..")) {
    return fail(kBadUrl);
  }
  if (url->href != text) return fail(kBadUrl);
  return url->href;
}

Result<std::string> decode_strict_base64(std::string_view text, bool signature) {
  constexpr const char* kBad = "Invalid update signature or key.";
  auto out = text.empty() ? std::nullopt : crypto::base64_decode(text);
  if (!out || (signature && out->size() != 64)) return fail(kBad);
  return std::move(*out);
}

Result<UpdateTrust> parse_update_trust(const Json& document) {
  if (!document.is_object()) return fail(kNotConfigured);
  const Json* schema = member(document, "schema");
  if (!schema || !schema->is_number() || schema->get<double>() != 1.0) return fail(kNotConfigured);
  for (const char* name : {"stableKeys", "devKeys"}) {
    const Json* keys = member(document, name);
    if (!keys || !keys->is_array()) return fail(kNotConfigured);
  }
  auto feed_text = string_member(document, "feedUrl");
  if (!feed_text) return fail(kBadUrl);
  auto feed = parse_update_url(*feed_text);
  if (!feed) return fail(feed.error());
  auto dev_text = string_member(document, "devFeedUrl");
  auto dev = parse_update_url(dev_text && !dev_text->empty() ? *dev_text : *feed_text);
  if (!dev) return fail(dev.error());
  if (!feed->ends_with('/') || !dev->ends_with('/')) return fail("Invalid update feed base.");
  if (*feed != *dev && (feed->starts_with(*dev) || dev->starts_with(*feed))) {
    return fail("Update feed bases must not nest.");
  }
  std::set<std::string> seen;
  auto stable = parse_channel_keys(document, "stableKeys", seen);
  if (!stable) return fail(stable.error());
  auto dev_keys = parse_channel_keys(document, "devKeys", seen);
  if (!dev_keys) return fail(dev_keys.error());
  return UpdateTrust{*feed, *dev, std::move(*stable), std::move(*dev_keys)};
}

void set_compiled_update_trust(std::string_view document) {
  std::lock_guard lock(trust_mutex());
  trust_document() = std::string(document);
}

Result<UpdateTrust> load_update_trust() {
  std::string document;
  {
    std::lock_guard lock(trust_mutex());
    document = trust_document();
  }
  auto parsed = parse_json(document);
  if (!parsed) return fail(kNotConfigured);
  return parse_update_trust(*parsed);
}

}  // namespace vellumry::update
