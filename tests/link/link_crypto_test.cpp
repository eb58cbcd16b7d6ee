// The device link's cryptography against one request and its approvals sealed by Node's
// WebCrypto (tests/fixtures/device-link-vector.json, which the page's tests read too).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "common/json.hpp"
#include "crypto/base64url.hpp"
#include "link/link_approval.hpp"
#include "link/link_session.hpp"

namespace vellumry::link {
namespace {

// Parsed once, on the first call, and shared by the tests after that. A missing fixture or broken
// JSON gives a null value instead of an error, which is why the first test asserts an object
// before it reads a field.
const Json& vector_file() {
  static const Json vector = [] {
    std::ifstream in(VELLUMRY_TEST_FIXTURES "/device-link-vector.json");
    std::stringstream text;
    text << in.rdbuf();
    return parse_json(text.str()).value_or(Json());
  }();
  return vector;
}

// Goes through at(), so a key missing from the fixture throws and fails the test instead of
// comparing an empty text.
std::string field(const Json& object, const char* key) { return object.at(key).get<std::string>(); }

// Builds the session from the id and private scalar alone, so its public key is derived and not
// copied from the fixture. The check is an EXPECT because ASSERT macros return without a value and
// cannot be used in a function that returns one.
LinkSession vector_session() {
  const Json& v = vector_file();
  auto scalar = crypto::base64url_decode_canonical(field(v, "scalar"));
  auto session = link_session_from_scalar(field(v, "id"), *scalar);
  EXPECT_TRUE(session.has_value());
  return std::move(*session);
}

// Works on the vector itself and on the entries under "sealed", since both carry their own enc, iv
// and ciphertext.
Result<std::string> open(const Json& sealed, const LinkSession& session) {
  return open_link_approval(session, field(sealed, "enc"), field(sealed, "iv"), field(sealed, "ciphertext"));
}

// Rewrites the decoded bytes of a base64url text.
std::string edit_bytes(const std::string& text, const std::function<void(std::string&)>& change) {
  // The input must be canonical. Re-encoding the changed bytes gives canonical text again, so the
  // defect lies in the bytes and not in their spelling.
  std::string bytes = *crypto::base64url_decode_canonical(text);
  change(bytes);
  return crypto::base64url_encode(bytes);
}

TEST(LinkCrypto, OpensWhatWebCryptoSealedAndAgreesOnKeyAndCode) {
  const Json& v = vector_file();
  ASSERT_TRUE(v.is_object());
  LinkSession session = vector_session();
  EXPECT_EQ(session.public_key, field(v, "publicKey"));
  EXPECT_EQ(link_verification_code(session), field(v, "code"));
  // The same code must come from the id and public key alone, without the session's secret.
  EXPECT_EQ(link_verification_code(field(v, "id"), field(v, "publicKey")), field(v, "code"));
  EXPECT_EQ(open(v, session), field(v, "kit"));
  EXPECT_EQ(open(v["sealed"]["longest"], session), field(v["sealed"]["longest"], "kit"));
  EXPECT_EQ(link_page_url("https://accounts.vellumry.app", session),
            "https://accounts.vellumry.app/notes#device-link=" + session.id + "." + session.public_key);
}

TEST(LinkCrypto, EveryDefectInAnApprovalGivesTheOneSentence) {
  const Json& v = vector_file();
  const LinkSession session = vector_session();
  const std::string enc = field(v, "enc"), iv = field(v, "iv"), ct = field(v, "ciphertext");
  // A point that is not on the curve: Y moved by one.
  const std::string off_curve = edit_bytes(enc, [](std::string& b) { b[64] ^= 1; });
  // The same point spelled with the hybrid tag for its Y parity.
  const std::string hybrid = edit_bytes(enc, [](std::string& b) { b[0] = (b[64] & 1) ? 7 : 6; });
  // Length and spelling stay valid here. The cast is needed because the XOR is computed as an int.
  const std::string flipped_tag = edit_bytes(ct, [](std::string& b) { b.back() = static_cast<char>(b.back() ^ 0x80); });
  const std::string ct_noncanonical = [&] {
    // Ciphertext lengths that are not a multiple of three end in a character with
    // leftover bits; setting one of them keeps the bytes but makes the text non-canonical.
    std::string text = ct;
    // The alphabet is in value order, so the index found is the character's six-bit value. In
    // canonical text the leftover bits are zero and the index is even, so setting the lowest bit
    // picks the next character: Q (16) becomes R (17).
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const std::size_t at = alphabet.find(text.back());
    text.back() = alphabet[at | 1];
    return text;
  }();
  // With a full last group the final character has no leftover bits, and the edit above would no
  // longer be a pure spelling defect.
  ASSERT_NE(ct.size() % 4, 0u) << "the vector's ciphertext needs a partial last group";

  struct Case {
    const char* name;
    std::string enc, iv, ct;
  };
  // A valid enc has 87 characters (65 bytes) and a valid iv 16 (12 bytes), so the length rows go
  // one off either way. The padding and plus sign rows keep the iv at 16 characters, so that its
  // length cannot be the reason for the refusal.
  const std::vector<Case> cases = {
      {"enc of 86", enc.substr(0, 86), iv, ct},
      {"enc of 88", enc + "A", iv, ct},
      {"iv of 15", enc, iv.substr(0, 15), ct},
      {"iv of 17", enc, iv + "A", ct},
      {"ciphertext of 21", enc, iv, ct.substr(0, 21)},
      {"ciphertext of 5,501", enc, iv, std::string(5501, 'A')},
      {"padding", enc, iv.substr(0, 15) + "=", ct},
      {"plus sign", enc, "+" + iv.substr(1), ct},
      {"non-canonical end", enc, iv, ct_noncanonical},
      {"off-curve point", off_curve, iv, ct},
      {"hybrid point", hybrid, iv, ct},
      {"point at infinity", crypto::base64url_encode(std::string(65, '\0')), iv, ct},
      {"flipped tag", enc, iv, flipped_tag},
      {"sealed for another id", field(v["sealed"]["otherId"], "enc"), field(v["sealed"]["otherId"], "iv"),
       field(v["sealed"]["otherId"], "ciphertext")},
  };
  for (const Case& c : cases) {
    auto opened = open_link_approval(session, c.enc, c.iv, c.ct);
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error(), kApprovalUnreadable) << c.name;
  }
  for (const char* sealed : {"tooLong", "upperPrefix", "leadingBlank"}) {
    auto opened = open(v["sealed"][sealed], session);
    ASSERT_FALSE(opened.has_value()) << sealed;
    EXPECT_EQ(opened.error(), kApprovalUnreadable) << sealed;
  }
  EXPECT_EQ(std::string(kApprovalUnreadable).size(), 75u);
  // Another session's scalar cannot open the vector.
  auto other = new_link_session();
  ASSERT_TRUE(other.has_value());
  // With the ids made equal, the key pair is the remaining difference. Otherwise the refusal could
  // come from the id, as in the "sealed for another id" row.
  other->id = session.id;
  EXPECT_FALSE(open(v, *other).has_value());
}

TEST(LinkCrypto, FreshSessionsHaveTheirShapesAndCodesTheirAlphabet) {
  // Digits and capitals without I, L, O and U, in two groups of three.
  const std::regex code_shape("^[0-9A-HJKMNP-TV-Z]{3}-[0-9A-HJKMNP-TV-Z]{3}$");
  std::set<std::string> ids, keys;
  for (int i = 0; i < 200; ++i) {
    auto session = new_link_session();
    ASSERT_TRUE(session.has_value());
    // Unpadded base64url turns 32 bytes into 43 characters, and the 65-byte public key into 87.
    EXPECT_EQ(session->id.size(), 43u);
    EXPECT_EQ(session->public_key.size(), 87u);
    EXPECT_EQ(session->secret.size(), 32u);
    EXPECT_EQ(session->public_key.find('='), std::string::npos);
    EXPECT_TRUE(std::regex_match(link_verification_code(*session), code_shape)) << link_verification_code(*session);
    ids.insert(session->id);
    keys.insert(session->public_key);
  }
  // A repeated id or key would collapse in its set and leave fewer than 200.
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_EQ(keys.size(), 200u);
}

TEST(LinkCrypto, CanonicalDecoderRefusesEveryOtherSpelling) {
  // A is 0 and Q is 16, so the twelve bits 000000 010000 give the byte 1 and four zero bits left
  // over.
  EXPECT_EQ(crypto::base64url_decode_canonical("AQ"), std::string("\x01"));
  EXPECT_EQ(crypto::base64url_decode_canonical("AQI"), std::string("\x01\x02"));
  // AR and AQJ decode to the same bytes as the two texts above but have a leftover bit set. A lone
  // A has six bits, too few for a byte; the others contain padding, blanks or characters of the
  // ordinary base64 alphabet.
  for (const char* text : {"AR", "AQJ", "AQ==", "A", "AQ I", "+/8", "AQ\n"}) {
    EXPECT_FALSE(crypto::base64url_decode_canonical(text).has_value()) << text;
  }
}

// The prefix is four characters long, which the substr(4) in the test below relies on.
std::string kit_with(const std::string& json) { return "qn1." + crypto::base64url_encode(json); }

TEST(LinkCrypto, KitEndpointIsTheSerialisedOriginOrNothing) {
  struct Case {
    std::string kit;
    std::optional<std::string> origin;
  };
  // Origins come out with scheme and host in lower case, without the default port 443 or a path; a
  // port such as 24443 stays. Text before an @ is user information, so the host there is
  // evil.example. A file URL has an opaque origin, written as the text "null", which differs from
  // the nullopt of a kit without a usable endpoint.
  const std::vector<Case> cases = {
      {kit_with(R"({"endpoint":"HTTPS://Accounts.Vellumry.APP:443/"})"), "https://accounts.vellumry.app"},
      {kit_with(R"({"token":"t","endpoint":"https://127.0.0.1:24443"})"), "https://127.0.0.1:24443"},
      {kit_with(R"({"endpoint":"file:///home/user/kit"})"), "null"},
      {kit_with(R"({"endpoint":"https://accounts.vellumry.app@evil.example/"})"), "https://evil.example"},
      {kit_with("not json"), std::nullopt},
      {kit_with(R"({"token":"t"})"), std::nullopt},
      {kit_with(R"({"endpoint":42})"), std::nullopt},
      {kit_with(R"({"endpoint":"not a url"})"), std::nullopt},
      {"QN1." + kit_with(R"({"endpoint":"https://a.example"})").substr(4), std::nullopt},
      {kit_with(R"({"endpoint":"https://a.example"})") + "=", std::nullopt},
      {"qn1.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(connection_kit_endpoint(c.kit), c.origin) << c.kit;
  EXPECT_EQ(connection_kit_endpoint(field(vector_file(), "kit")), "https://accounts.vellumry.app");
}

}  // namespace
}  // namespace vellumry::link
