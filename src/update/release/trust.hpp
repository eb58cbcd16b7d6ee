#pragma once
// The update trust: the feed addresses and the public keys of each channel, checked
// once and then passed around parsed.
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "crypto/ecdsa_p256.hpp"

namespace vellumry::update {

inline constexpr const char* kTrustNotConfigured = "Update trust is not configured.";

struct ChannelKey {
  std::string text;  // as written in the trust document
  crypto::P256PublicKey key;
};

struct UpdateTrust {
  std::string feed_base;
  std::string dev_feed_base;  // equal to feed_base when the document leaves it empty
  std::vector<ChannelKey> stable_keys;
  std::vector<ChannelKey> dev_keys;

  const std::string& base_for(std::string_view channel) const { return channel == "dev" ? dev_feed_base : feed_base; }
  const std::vector<ChannelKey>& keys_for(std::string_view channel) const {
    return channel == "dev" ? dev_keys : stable_keys;
  }
};

// An https address with no credentials, query or fragment, already in normal form.
Result<std::string> parse_update_url(std::string_view text);
// Strict standard base64; `signature` demands exactly 64 decoded bytes.
Result<std::string> decode_strict_base64(std::string_view text, bool signature);

// The trust's parts as written, before any check.
struct TrustTexts {
  std::string feed_url;
  std::string dev_feed_url;  // empty: the stable base
  std::vector<std::string> stable_keys;
  std::vector<std::string> dev_keys;
};
Result<UpdateTrust> make_update_trust(const TrustTexts& texts);

}  // namespace vellumry::update
