// Update trust, release versions, manifest dates and the signed-manifest check.
#include <gtest/gtest.h>

#include "net/build_config.hpp"
#include "support/update_feed.hpp"
#include "update/release/manifest.hpp"
#include "update/release/trust.hpp"
#include "update/release/version.hpp"
#include "update/service/wiring.hpp"

namespace vellumry::update {
namespace {

using test_support::kFeed;

// Follows update trust from its configured texts to an accepted manifest: feed bases and public
// keys are turned into a trust value, base64, versions and dates are parsed strictly, and
// verify_signed_manifest brings these rules together. The trust and manifest tables start each row
// from valid input, apply the row's change and compare the resulting sentence, a null error
// meaning success. Manifest rows are signed after the change, so a row reaches the rule it names
// instead of stopping at the signature, unless the signature is its subject.
TEST(UpdateTrust, TrustRulesAnswerTheirSentences) {
  const TrustTexts base = test_support::trust_texts(test_support::test_trust_document());
  // Captured by reference in the row that puts one key into both channels, so it has to outlive
  // the table.
  const std::string key = base.stable_keys[0];
  struct Case {
    const char* name;
    std::function<void(TrustTexts&)> change;
    const char* error;  // nullptr: loads
  };
  // The dev feed base may equal the stable one but may not lie inside it. URLs must already be in
  // their plain form: an upper-case host, a written-out port 443, a dot segment or a percent
  // escape is refused rather than normalised. The last row's text is valid base64, so it is the
  // decoded content that fails as a key.
  const std::vector<Case> cases = {
      {"as compiled", [](TrustTexts&) {}, nullptr},
      {"dev base equal", [](TrustTexts& t) { t.dev_feed_url = kFeed; }, nullptr},
      {"dev base nested", [](TrustTexts& t) { t.dev_feed_url = std::string(kFeed) + "dev/"; },
       "Update feed bases must not nest."},
      {"no final slash", [](TrustTexts& t) { t.feed_url = "https://127.0.0.1:47443/updates"; },
       "Invalid update feed base."},
      {"http", [](TrustTexts& t) { t.feed_url = "http://127.0.0.1:47443/updates/"; }, "Invalid update URL."},
      {"query", [](TrustTexts& t) { t.feed_url = "https://example.com/updates/?a=1"; }, "Invalid update URL."},
      {"user name", [](TrustTexts& t) { t.feed_url = "https://me@example.com/updates/"; }, "Invalid update URL."},
      {"encoded space", [](TrustTexts& t) { t.feed_url = "https://example.com/up%20dates/"; }, "Invalid update URL."},
      {"upper-case host", [](TrustTexts& t) { t.feed_url = "https://Example.com/updates/"; }, "Invalid update URL."},
      {"default port", [](TrustTexts& t) { t.feed_url = "https://example.com:443/updates/"; }, "Invalid update URL."},
      {"dot segment", [](TrustTexts& t) { t.feed_url = "https://example.com/a/../updates/"; }, "Invalid update URL."},
      {"no feed", [](TrustTexts& t) { t.feed_url.clear(); }, "Invalid update URL."},
      {"one key", [](TrustTexts& t) { t.stable_keys.pop_back(); },
       "Update trust needs an active and spare key per channel."},
      {"nine keys",
       [](TrustTexts& t) {
         // Two dev keys plus these seven make nine. The added texts are not keys at all, yet the
         // answer is about the number, so the count is checked before any key is decoded.
         for (int i = 0; i < 7; ++i) t.dev_keys.push_back("k" + std::to_string(i));
       },
       "Update trust needs an active and spare key per channel."},
      {"key in both channels", [&](TrustTexts& t) { t.dev_keys[1] = key; }, "Update signing keys must be distinct."},
      {"empty key", [](TrustTexts& t) { t.dev_keys[1].clear(); }, "Invalid update public key."},
      {"key not P-256", [](TrustTexts& t) { t.dev_keys[1] = test_support::base64("not a key"); },
       "Invalid update public key."},
  };
  for (const auto& c : cases) {
    // A copy for each row, so base stays valid for the rows after it and for the check after the
    // loop.
    TrustTexts texts = base;
    c.change(texts);
    auto trust = make_update_trust(texts);
    if (c.error) {
      EXPECT_EQ(test_support::error_text(trust), c.error) << c.name;
    } else {
      EXPECT_TRUE(trust) << c.name << ": " << test_support::error_text(trust);
    }
  }
  auto trust = make_update_trust(base);
  ASSERT_TRUE(trust);
  EXPECT_EQ(trust->dev_feed_base, kFeed);
}

TEST(UpdateTrust, TheBuildConfigurationsTrustLoads) {
  auto trust = update::compiled_update_trust(net::build_config());
  ASSERT_TRUE(trust) << trust.error();
  // Compared with the configuration itself rather than with literals, so the test still holds when
  // the build is given another feed or other keys.
  EXPECT_EQ(trust->feed_base, net::build_config().update_feed_url);
  EXPECT_EQ(trust->dev_feed_base, trust->feed_base);
  EXPECT_EQ(trust->stable_keys.size(), net::build_config().update_stable_keys.size());
}

TEST(UpdateTrust, ABrokenBuildConfigurationAnswersTheDocumentsSentences) {
  // Each part below starts from a new copy of the good configuration and breaks one thing, which
  // ties the sentence to that one change.
  net::BuildConfig broken = net::build_config();
  broken.update_feed_url = "http://127.0.0.1:47443/updates/";
  EXPECT_EQ(test_support::error_text(update::compiled_update_trust(broken)), "Invalid update URL.");
  broken = net::build_config();
  // A named array, so the key list is still there when compiled_update_trust reads it.
  const std::string_view one_key[] = {net::build_config().update_stable_keys[0]};
  broken.update_stable_keys = one_key;
  EXPECT_EQ(test_support::error_text(update::compiled_update_trust(broken)),
            "Update trust needs an active and spare key per channel.");
  broken = net::build_config();
  // Both channels now have enough valid keys, so only the rule against shared keys can refuse
  // this.
  broken.update_dev_keys = broken.update_stable_keys;
  EXPECT_EQ(test_support::error_text(update::compiled_update_trust(broken)), "Update signing keys must be distinct.");
}

TEST(UpdateTrust, StrictBase64) {
  // Four characters carry 24 bits, so QUJD gives three bytes, and one padding sign drops the last
  // of them: QUI= gives two.
  EXPECT_EQ(decode_strict_base64("QUJD", false).value_or("?"), "ABC");
  EXPECT_EQ(decode_strict_base64("QUI=", false).value_or("?"), "AB");
  for (const char* bad : {"QUJ", "QUJ=", "QUK=", "====", "QU==QUJD", "QUJD=", "QU\nJD", "QUI==="}) {
    EXPECT_FALSE(decode_strict_base64(bad, false)) << bad;
  }
  EXPECT_FALSE(decode_strict_base64("QUJD", true));  // not 64 bytes
}

TEST(ReleaseVersions, GrammarAndOrder) {
  // The largest number allowed is 2147483647; one more is among the refused versions below.
  for (const char* good : {"0.0.0", "2147483647.0.0", "1.3.3", "1.3.3-dev.7", "10.20.30-dev.0"}) {
    EXPECT_TRUE(parse_release_version(good)) << good;
  }
  // Leading zeros are refused in the dev number as well as in the main three, and neither a sign
  // nor a space is skipped.
  for (const char* bad : {"01.2.3", "1.2", "1.2.3.4", "1.2.3-dev.", "1.2.3-beta", "1.2.3-dev.4-dev.5", "2147483648.0.0",
                          "", "+1.2.3", "1.2.3-dev.01", " 1.2.3"}) {
    EXPECT_EQ(test_support::error_text(parse_release_version(bad)), "Invalid release version.") << bad;
  }
  // A dev version comes before its own release, and parts compare as numbers: 1.10.0 is above
  // 1.3.3 although it would sort first as text. The loop compares each neighbouring pair both ways
  // round.
  const std::vector<std::string> ascending = {"1.3.2", "1.3.3-dev.2", "1.3.3-dev.7", "1.3.3", "1.10.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_EQ(compare_versions(ascending[i], ascending[i + 1]).value(), std::strong_ordering::less) << ascending[i];
    EXPECT_EQ(compare_versions(ascending[i + 1], ascending[i]).value(), std::strong_ordering::greater);
  }
  EXPECT_EQ(compare_versions("1.3.3", "1.3.3").value(), std::strong_ordering::equal);
  // A version that does not parse gives an error, not an ordering, so callers have to look before
  // using value().
  EXPECT_FALSE(compare_versions("1.3.3", "x"));
}

TEST(ManifestDates, RestrictedRfc3339) {
  // 2025 is not a leap year and 2024 is. The seconds may be left out, as the next line shows.
  EXPECT_FALSE(parse_rfc3339_ms("2025-02-29T10:00Z"));
  EXPECT_TRUE(parse_rfc3339_ms("2024-02-29T10:00Z"));
  // The offset +00:00 names the same instant as Z but is still refused; only the Z form is read.
  EXPECT_FALSE(parse_rfc3339_ms("2024-05-01T10:00:00+00:00"));
  EXPECT_FALSE(parse_rfc3339_ms("2024-05-01T10:00:60Z"));
  // A decimal point needs at least one digit after it.
  EXPECT_FALSE(parse_rfc3339_ms("2024-05-01T10:00:00.Z"));
  EXPECT_FALSE(parse_rfc3339_ms("2024-05-01T24:00Z"));
  EXPECT_FALSE(parse_rfc3339_ms("2024-05-01 10:00Z"));
  EXPECT_EQ(parse_rfc3339_ms("2024-05-01T10:00:00.5Z").value() - parse_rfc3339_ms("2024-05-01T10:00:00Z").value(), 500);
  // Digits past the millisecond are cut off: .123456 counts as 123 ms.
  EXPECT_EQ(parse_rfc3339_ms("2024-05-01T10:00:00.123456Z").value() % 1000, 123);
  // Times before 1970 are negative, so one second before the epoch is -1000.
  EXPECT_EQ(parse_rfc3339_ms("1969-12-31T23:59:59Z").value(), -1000);
  EXPECT_EQ(parse_rfc3339_ms("1970-01-01T00:00Z").value(), 0);
  // Tests the leap day of 2000, a century year that has one: 11,017 days of 86,400,000 ms since
  // the epoch.
  EXPECT_EQ(parse_rfc3339_ms("2000-03-01T00:00:00Z").value(), 951868800000LL);
}

// One table over the signed-manifest check: each case changes the manifest, its bytes,
// its signature or the check, and names the sentence it must end with.
TEST(SignedManifest, VerificationTable) {
  const auto trust = test_support::test_trust();
  // A fixed clock, so the date rows can sit exactly on a limit and 1 ms beyond it.
  const std::int64_t now = 1'750'000'000'000;
  const std::int64_t day = 86'400'000;
  const std::string payload = "payload bytes";
  // The defaults describe a manifest that passes, so a row states only what it changes. The loop
  // applies change_manifest first, then change_bytes, then change_check, and hands the final bytes
  // to signature.
  struct Case {
    const char* name;
    std::function<void(Json&)> change_manifest = [](Json&) {};
    std::function<void(std::string&)> change_bytes = [](std::string&) {};
    std::function<std::string(const std::string&)> signature = [](const std::string& b) {
      return test_support::sign("stable-active.pem", b);
    };
    std::function<void(ManifestCheck&)> change_check = [](ManifestCheck&) {};
    const char* error = nullptr;
  };
  // The outer lambda may use references because it is called at once; the one it returns copies
  // ms, since it runs later from the table.
  auto published = [&](std::int64_t ms) { return [=](Json& m) { m["published"] = test_support::rfc3339(ms); }; };
  auto asset = [](const char* key, Json value) { return [=](Json& m) { m["assets"]["exe"][key] = value; }; };
  // The folder has to match the tag, v1.4.0. Rows build their URLs on it to step just outside the
  // rule, such as a sub-folder or another release.
  const std::string folder = std::string(kFeed) + "releases/v1.4.0/";
  // Limits are tested on both sides where it matters: a floor equal to the version passes, one day
  // ahead and 90 days old pass, and one more millisecond fails. The size row of 536,870,913 is one
  // byte above 512 MiB, and 1024.0 is refused because it is not a JSON integer. The spare key is
  // accepted just like the active one.
  const std::vector<Case> cases = {
      {.name = "valid"},
      {.name = "spare key",
       .signature = [](const std::string& b) { return test_support::sign("stable-spare.pem", b); }},
      {.name = "signature with a line break",
       .signature = [](const std::string& b) { return test_support::sign("stable-active.pem", b) + "\n"; }},
      {.name = "empty", .change_bytes = [](std::string& b) { b.clear(); }, .error = "Invalid update manifest size."},
      {.name = "65,537 bytes",
       .change_bytes = [](std::string& b) { b.resize(65'537, ' '); },
       .error = "Invalid update manifest size."},
      {.name = "63-byte signature",
       .signature =
           [](const std::string& b) {
             // Cut before encoding, so the base64 is well formed and only the byte count, 63
             // instead of 64, is wrong.
             return test_support::base64(test_support::sign_raw("stable-active.pem", b).substr(0, 63));
           },
       .error = "Invalid update signature or key."},
      {.name = "65-byte signature",
       .signature =
           [](const std::string& b) {
             return test_support::base64(test_support::sign_raw("stable-active.pem", b) + "x");
           },
       .error = "Invalid update signature or key."},
      {.name = "r = 0",
       .signature =
           [](const std::string& b) {
             auto raw = test_support::sign_raw("stable-active.pem", b);
             // The first 32 raw bytes are r and the last 32 are s. ECDSA needs r to be at least 1,
             // so zero must never verify. The length is still right, which is why the answer is a
             // mismatch and not an invalid signature.
             std::fill(raw.begin(), raw.begin() + 32, '\0');
             return test_support::base64(raw);
           },
       .error = "Update signature did not match a trusted key."},
      {.name = "r = n",
       .signature =
           [](const std::string& b) {
             auto raw = test_support::sign_raw("stable-active.pem", b);
             const unsigned char n[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                          0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
             // The other end of the range: r must stay below n, so n itself is the first value too
             // large.
             std::copy(n, n + 32, raw.begin());
             return test_support::base64(raw);
           },
       .error = "Update signature did not match a trusted key."},
      {.name = "dev key on stable",
       .signature = [](const std::string& b) { return test_support::sign("dev-active.pem", b); },
       .error = "Update signature did not match a trusted key."},
      {.name = "untrusted key",
       .signature = [](const std::string& b) { return test_support::sign("untrusted.pem", b); },
       .error = "Update signature did not match a trusted key."},
      {.name = "one white-space byte changed after signing",
       .signature = [](const std::string& b) { return test_support::sign("stable-active.pem", b + " "); },
       .error = "Update signature did not match a trusted key."},
      {.name = "dev version on stable",
       .change_manifest =
           [](Json& m) {
             // Version and tag change together, so they still agree with each other and only the
             // ban on dev versions in the stable channel can refuse the manifest.
             m["version"] = "1.4.0-dev.1";
             m["tag"] = "v1.4.0-dev.1";
           },
       .error = "Wrong release version or tag."},
      {.name = "tag without v",
       .change_manifest = [](Json& m) { m["tag"] = "1.4.0"; },
       .error = "Wrong release version or tag."},
      {.name = "channel dev",
       .change_manifest = [](Json& m) { m["channel"] = "dev"; },
       .error = "Wrong update channel or schema."},
      {.name = "version not text",
       .change_manifest = [](Json& m) { m["version"] = 140; },
       .error = "Invalid release version."},
      {.name = "floor equal", .change_check = [](ManifestCheck& c) { c.floor = "1.4.0"; }},
      {.name = "floor above",
       .change_check = [](ManifestCheck& c) { c.floor = "1.4.1"; },
       .error = "Update is below the saved version floor."},
      {.name = "one day ahead", .change_manifest = published(now + day)},
      {.name = "one day and 1 ms ahead",
       .change_manifest = published(now + day + 1),
       .error = "Update feed is expired or dated in the future."},
      {.name = "90 days old", .change_manifest = published(now - 90 * day)},
      {.name = "90 days and 1 ms old",
       .change_manifest = published(now - 90 * day - 1),
       .error = "Update feed is expired or dated in the future."},
      {.name = "91 days old without freshness",
       .change_manifest = published(now - 91 * day),
       .change_check = [](ManifestCheck& c) { c.check_freshness = false; }},
      {.name = "bad date",
       .change_manifest = [](Json& m) { m["published"] = "2025-02-29T10:00Z"; },
       .error = "Invalid update date."},
      {.name = "notes elsewhere",
       .change_manifest = [&](Json& m) { m["notesUrl"] = folder + "readme.txt"; },
       .error = "Update file is outside its release folder."},
      {.name = "asset named wrongly",
       .change_manifest = [](Json& m) { m["assets"]["zip"] = m["assets"]["exe"]; },
       .error = "Invalid update asset."},
      {.name = "asset in a sub-folder",
       .change_manifest = asset("url", folder + "sub/a.exe"),
       .error = "Update file is outside its release folder."},
      {.name = "asset in another release",
       .change_manifest = asset("url", std::string(kFeed) + "releases/v1.3.0/a.exe"),
       .error = "Update file is outside its release folder."},
      {.name = "upper-case EXE",
       .change_manifest = asset("url", folder + "vellumry.EXE"),
       .error = "Update file is outside its release folder."},
      {.name = "size 0", .change_manifest = asset("size", 0), .error = "Invalid update size or hash."},
      {.name = "size 536,870,913",
       .change_manifest = asset("size", 536'870'913),
       .error = "Invalid update size or hash."},
      {.name = "size 1024.0", .change_manifest = asset("size", 1024.0), .error = "Invalid update size or hash."},
      {.name = "size -1", .change_manifest = asset("size", -1), .error = "Invalid update size or hash."},
      {.name = "upper-case digest",
       .change_manifest = asset("sha256", std::string(64, 'A')),
       .error = "Invalid update size or hash."},
      {.name = "no exe",
       .change_manifest = [](Json& m) { m["assets"].erase("exe"); },
       .error = "Update executable is missing."},
      {.name = "with installer",
       .change_manifest =
           [&](Json& m) {
             // Copies size and hash from exe and changes only the file name, which shows that an
             // installer is optional and follows the same asset rules.
             m["assets"]["installer"] = m["assets"]["exe"];
             m["assets"]["installer"]["url"] = folder + "vellumry-setup.exe";
           }},
  };
  for (const auto& c : cases) {
    Json manifest = test_support::manifest_json("1.4.0", payload, now);
    c.change_manifest(manifest);
    // Turned into text only after the manifest change, because these are the bytes that get signed
    // and checked.
    std::string bytes = compact_json(manifest);
    c.change_bytes(bytes);
    // Starts with no version floor and with freshness on; change_check may alter either.
    ManifestCheck check{now, std::nullopt, true};
    c.change_check(check);
    auto verified = verify_signed_manifest(bytes, c.signature(bytes), trust, "stable", check);
    if (c.error) {
      EXPECT_EQ(test_support::error_text(verified), c.error) << c.name;
    } else {
      // ASSERT rather than EXPECT, since the lines below read the value and a refused manifest has
      // none.
      ASSERT_TRUE(verified) << c.name << ": " << verified.error();
      EXPECT_EQ(verified->version, "1.4.0");
      // The size comes from the signed manifest, which was built from this 13-byte payload.
      EXPECT_EQ(verified->exe.size, payload.size());
    }
  }
}

TEST(SignedManifest, DevChannelUsesDevKeysAndFolder) {
  const auto trust = test_support::test_trust();
  const std::int64_t now = 1'750'000'000'000;
  auto manifest = test_support::manifest_json("1.4.0-dev.3", "x", now, "dev");
  const std::string bytes = compact_json(manifest);
  // The floor equals the version, so this also shows that dev.3 may be offered again to someone
  // already at dev.3. The second check raises the floor to dev.4 and changes nothing else.
  EXPECT_TRUE(verify_signed_manifest(bytes, test_support::sign("dev-spare.pem", bytes), trust, "dev",
                                     {now, "1.4.0-dev.3", true}));
  EXPECT_EQ(test_support::error_text(verify_signed_manifest(bytes, test_support::sign("dev-spare.pem", bytes), trust,
                                                            "dev", {now, "1.4.0-dev.4", true})),
            "Update is below the saved version floor.");
}

}  // namespace
}  // namespace vellumry::update
