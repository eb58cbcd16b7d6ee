#pragma once
// Test helpers for updates: the test signing keys, a manifest builder, a scripted feed
// and a service wired to them.
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "crypto/sha256.hpp"
#include "net/build_config.hpp"
#include "update/release/trust.hpp"
#include "update/service/updater.hpp"

namespace vellumry::test_support {

// The error of a result, or "(ok)".
template <typename R>
std::string error_text(const R& result) {
  return result ? std::string("(ok)") : result.error();
}

inline std::string update_fixture(const std::string& name) {
  std::ifstream in(std::string(VELLUMRY_UPDATE_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The raw r||s signature (64 bytes) of `bytes` by the key in fixture `key_file`.
inline std::string sign_raw(const std::string& key_file, std::string_view bytes) {
  const std::string pem = update_fixture(key_file);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t length = 0;
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
  EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::vector<unsigned char> der(length);
  EVP_DigestSign(ctx, der.data(), &length, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  const unsigned char* cursor = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length));
  std::string raw(64, '\0');
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(raw.data()), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
  ECDSA_SIG_free(sig);
  return raw;
}

inline std::string sign(const std::string& key_file, std::string_view bytes) {
  return base64(sign_raw(key_file, bytes));
}

// The test program's feed: its port is the build's, so builds with other test ports agree.
inline const std::string kFeed{net::build_config().update_feed_url};

// The fixture's trust document, its feed moved to this build's feed.
inline Json test_trust_document() {
  auto document = parse_json(update_fixture("test-trust.json"));
  if (!document) throw std::runtime_error("The test trust fixture is not JSON.");
  (*document)["feedUrl"] = kFeed;
  return *document;
}

// The fixture's trust as the build configuration carries it: its texts.
inline update::TrustTexts trust_texts(const Json& document) {
  update::TrustTexts texts{document.value("feedUrl", ""), document.value("devFeedUrl", ""), {}, {}};
  for (const auto& key : document.at("stableKeys")) texts.stable_keys.push_back(key.get<std::string>());
  for (const auto& key : document.at("devKeys")) texts.dev_keys.push_back(key.get<std::string>());
  return texts;
}

inline update::UpdateTrust test_trust() {
  auto trust = update::make_update_trust(trust_texts(test_trust_document()));
  if (!trust) throw std::runtime_error(trust.error());
  return *trust;
}

// RFC 3339 text of a time in milliseconds.
inline std::string rfc3339(std::int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

// A valid manifest for `version` whose exe asset is `payload`; change members freely.
inline Json manifest_json(const std::string& version, std::string_view payload, std::int64_t published_ms,
                          const std::string& channel = "stable") {
  const std::string folder = std::string(kFeed) + (channel == "dev" ? "dev/v" : "releases/v") + version + "/";
  return Json{{"schema", 1},
              {"channel", channel},
              {"version", version},
              {"tag", "v" + version},
              {"published", rfc3339(published_ms)},
              {"notesUrl", folder + "notes.txt"},
              {"assets",
               {{"exe",
                 {{"url", folder + "vellumry-" + version + "-linux-x86_64.exe"},
                  {"size", payload.size()},
                  {"sha256", crypto::sha256_hex(payload)}}}}}};
}

// A scripted feed: each address answers its status, announced length and body; the
// body can be cut into pieces of any size.
struct ScriptedAnswer {
  std::uint16_t status = 200;
  std::optional<std::uint64_t> length;  // announced; defaults to the body's size when `announce`
  std::string body;
  bool announce = true;
  bool unreachable = false;
};

class ScriptedFeed {
 public:
  std::map<std::string, ScriptedAnswer> answers;
  std::vector<std::string> requested;
  std::size_t piece = 65'536;

  void serve(const std::string& url, std::string body, std::uint16_t status = 200) {
    answers[url] = ScriptedAnswer{status, std::nullopt, std::move(body)};
  }
  // The stable channel's manifest and signature.
  void publish(const Json& manifest, const std::string& key = "stable-active.pem",
               const std::string& channel = "stable") {
    const std::string bytes = compact_json(manifest);
    serve(std::string(kFeed) + channel + ".json", bytes);
    serve(std::string(kFeed) + channel + ".json.sig", sign(key, bytes));
  }

  update::Fetch fetch() {
    return [this](const std::string& url, const update::FetchSink& sink) -> Status {
      requested.push_back(url);
      auto found = answers.find(url);
      ScriptedAnswer answer = found == answers.end() ? ScriptedAnswer{404} : found->second;
      if (answer.unreachable) return fail(ErrorKind::unreachable, update::kUnreachable);
      update::FetchHead head{answer.status, answer.length};
      if (!head.length && answer.announce) head.length = answer.body.size();
      if (answer.status >= 400) head.length.reset();
      if (auto ok = sink.head(head); !ok) return ok;
      if (answer.status >= 400) return {};
      for (std::size_t at = 0; at < answer.body.size(); at += piece) {
        if (auto ok = sink.piece(std::string_view(answer.body).substr(at, piece)); !ok) return ok;
      }
      return {};
    };
  }
};

}  // namespace vellumry::test_support
