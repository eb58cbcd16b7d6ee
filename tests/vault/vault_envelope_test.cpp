/*
 * Pins the envelope format from its base64url text up to opening a sealed document: which
 * passwords are accepted, the exact associated data, which members the parser takes, and which
 * error each failure gives. Most tests seal one sample document under a key shared by the suite,
 * edit the resulting JSON, and open it again by password or by key. Parsing comes first, then the
 * password, then the tag, and last the reading of the plaintext, and the expected errors follow
 * that order. A final group compares the format with a WebCrypto script run by node, and the quick
 * text reading with the ordinary JSON reader.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "crypto/aes_gcm.hpp"
#include "crypto/random.hpp"
#include "support/sealed_envelope.hpp"
#include "support/temp_folder.hpp"
#include "vault/envelope/envelope.hpp"
#include "vault/envelope/envelope_base64url.hpp"
#include "vault/envelope/envelope_keys.hpp"
#include "vault/envelope/envelope_plaintext.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using vellumry::test_support::read_text;
using vellumry::test_support::sealed_text;
using vellumry::test_support::TempFolder;
using vellumry::test_support::write_text;
namespace fs = std::filesystem;

namespace {

// The suite's key is derived from this, so opening a sample by password must arrive at the same
// key bytes.
constexpr const char* kPassword = "correct horse battery staple";

// The content is chosen to be awkward for a JSON writer: two-byte and four-byte characters, an
// escaped quote, tab and backslash, the line separator U+2028, a null, and settings whose members
// are not in alphabetical order.
Json sample_document() {
  Json note = Json::object();
  note["id"] = "0f0e0d0c-0000-4000-8000-000000000001";
  note["title"] = "Plan \xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\xB1";  // é, a plant outside the BMP
  note["body"] = "line one\nline \"two\"\t\\ \xE2\x80\xA8 end";
  note["favorite"] = true;
  note["deletedAt"] = nullptr;
  Json document = Json::object();
  document["notes"] = Json::array({note});
  document["settings"] = Json::object({{"zeta", 1}, {"alpha", Json::array({"x", false})}});
  document["extra"] = "kept";
  return document;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// One key made once for the suite: a derivation costs a fifth of a second.
class EnvelopeTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the suite's first test and the tear-down once after its
  // last, while a fixture object lives for a single test only. That is why the key is static.
  // Tests get it as const, so one cannot change it for the next.
  static void SetUpTestSuite() {
    auto made = create_vault_key(kPassword);
    ASSERT_TRUE(made) << made.error();
    key_ = new VaultKey(std::move(*made));
  }
  static void TearDownTestSuite() {
    delete key_;
    key_ = nullptr;
  }
  static const VaultKey& key() { return *key_; }
  // The sample sealed as the encrypted file is written, and that as JSON.
  static std::string stored() { return sealed_text(sample_document(), key()); }
  // Each call seals again with a fresh nonce, so a text and a JSON value from two calls differ in
  // `iv` and `ciphertext`. A test that needs both forms of one envelope parses its own text
  // instead.
  static Json sealed() { return parse_json(stored()).value_or(Json()); }

 private:
  static VaultKey* key_;
};
VaultKey* EnvelopeTest::key_ = nullptr;

}  // namespace

TEST(EnvelopeBase64Url, DecodesOnlyTheUrlAlphabetWithoutPadding) {
  // The bits of FB FF BF split into 62, 63, 62, 63, the two places where this alphabet differs
  // from the standard one: a hyphen and an underscore instead of plus and slash.
  EXPECT_EQ(base64url_encode("\xFB\xFF\xBF"), "-_-_");
  EXPECT_EQ(base64url_encode("ab"), "YWI");
  EXPECT_EQ(base64url_decode("-_-_"), std::optional<std::string>("\xFB\xFF\xBF"));
  EXPECT_EQ(base64url_decode("YWI"), std::optional<std::string>("ab"));
  // The data-free low bits of the last character are ignored.
  EXPECT_EQ(base64url_decode("YWJ"), std::optional<std::string>("ab"));
  // One byte takes two characters, 12 bits, of which four are free. R is 17, binary 010001, and
  // only its leading 01 counts, just as in the usual spelling YQ.
  EXPECT_EQ(base64url_decode("YR"), std::optional<std::string>("a"));
  // An empty text is refused, not decoded to no bytes. Lengths of 4n+1, as in "Y" and "YWJhY",
  // cannot occur, since a last single character holds 6 bits and a byte needs 8. The others fail
  // on padding, the standard alphabet or a space.
  for (const char* refused : {"", "YWI=", "YW+", "YW/", "Y", "YWJhY", "YW I"}) {
    EXPECT_FALSE(base64url_decode(refused)) << refused;
  }
}

// A large text is decoded in pieces on several threads; the pieces meet exactly,
// whatever the length's remainder.
TEST(EnvelopeBase64Url, LargeTextsDecodeAsOnePiece) {
  // 25 MiB leaves remainder 1 when divided by 3, so the three sizes cover endings of two, three
  // and no extra characters.
  for (std::size_t size : {std::size_t{25} << 20, (std::size_t{25} << 20) + 1, (std::size_t{25} << 20) + 2}) {
    std::string bytes(size, '\0');
    // Neighbouring bytes differ by 187 or 188 modulo 256, so a piece written one position off its
    // place fails the comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    EXPECT_EQ(base64url_decode(base64url_encode(bytes)), std::optional<std::string>(bytes)) << size;
  }
}

TEST(EnvelopePassword, NewPasswordRuleCountsUtf16UnitsAndRefusesWhiteSpace) {
  const std::string plant = "\xF0\x9F\x8C\xB1";  // outside the BMP: two units
  struct Case {
    std::string password;
    bool accepted;
  };
  // Lengths are UTF-16 units, not bytes: eleven accented letters take 22 bytes and are still too
  // short, while six plants make 12 units and pass. The second white-space row holds six
  // ideographic spaces and six other blanks, 12 units, so it is long enough and only the
  // white-space rule can refuse it.
  const Case cases[] = {
      {std::string(11, 'a'), false},
      {std::string(12, 'a'), true},
      {std::string(1024, 'a'), false /* derived below once */},
      {std::string(1025, 'a'), false},
      {repeat("\xC3\xA9", 11), false},  // accented letters count one each
      {repeat(plant, 5) + "a", false},  // 11 units
      {repeat(plant, 6), true},         // 12 units
      {repeat(plant, 512) + "a", false},
      {std::string(12, ' '), false},
      {repeat("\xE3\x80\x80", 6) + "\t\n \xC2\xA0\xE2\x80\xA8 ", false},
      {"  twelve chars inside  ", true},
      {"", false},
  };
  for (const Case& c : cases) {
    // The row of 1024 characters is marked false only so that it is left out here; it is in fact
    // accepted, as the derivation after the loop shows.
    if (c.password.size() == 1024 && !c.accepted) continue;
    auto key = create_vault_key(c.password);
    if (c.accepted) {
      ASSERT_TRUE(key) << c.password << ": " << key.error();
      EXPECT_EQ(key->key.size(), 32u);
      // 32 bytes are 256 bits, which at 6 bits a character need 43 characters without padding.
      EXPECT_EQ(key->salt.size(), 43u);
      EXPECT_EQ(base64url_decode(key->salt)->size(), 32u);
      EXPECT_TRUE(is_uuid_shaped(key->id));
      // In the 8-4-4-4-12 layout of a UUID, position 14 opens the third group and holds the
      // version; 4 stands for a random one.
      EXPECT_EQ(key->id[14], '4');
    } else {
      ASSERT_FALSE(key) << c.password;
      EXPECT_EQ(key.error(), kPasswordRule);
    }
  }
  auto longest = create_vault_key(std::string(1024, 'a'));
  EXPECT_TRUE(longest) << longest.error();
}

TEST(EnvelopePassword, SpacesAroundAPasswordAreKept) {
  // A fixed salt leaves the outer spaces as the only difference between the two derivations.
  const std::string salt(32, '\x07');
  auto spaced = derive_vault_key(" password with spaces ", salt);
  auto trimmed = derive_vault_key("password with spaces", salt);
  ASSERT_TRUE(spaced && trimmed);
  EXPECT_NE(spaced->view(), trimmed->view());
}

TEST(EnvelopePassword, DerivationRefusesEmptyAndOverlongPasswordsOnly) {
  const std::string salt(32, '\0');
  EXPECT_EQ(derive_vault_key("", salt).error(), kEnterPassword);
  EXPECT_EQ(derive_vault_key(std::string(1025, 'x'), salt).error(), kEnterPassword);
  // 512 plants are 1024 units, so the added letter makes 1025. The upper bound counts units as it
  // does for a new password, but the error is the one for entering a password, not the rule for
  // choosing one.
  EXPECT_EQ(derive_vault_key(repeat("\xF0\x9F\x8C\xB1", 512) + "x", salt).error(), kEnterPassword);
}

TEST(EnvelopeFormat, AssociatedDataIsTheHeaderTextByteForByte) {
  // AES-GCM authenticates these bytes along with the ciphertext. A changed space, member order or
  // number format would make the tag of envelopes already written fail, so the text is compared as
  // a literal and not as JSON.
  EXPECT_EQ(envelope_aad("0f0e0d0c-0000-4000-8000-000000000001", "c2FsdA"),
            R"({"kind":"quorvale-protected-vault","version":1,"id":"0f0e0d0c-0000-4000-8000-000000000001",)"
            R"("algorithm":"AES-256-GCM","kdf":{"name":"PBKDF2","hash":"SHA-256","iterations":600000,)"
            R"("salt":"c2FsdA"}})");
  // Neither value would pass the parser, but the text still has to be proper JSON: the quote, the
  // backslash and the line break come out escaped.
  EXPECT_EQ(envelope_aad("a\"b", "\\\n"), R"({"kind":"quorvale-protected-vault","version":1,"id":"a\"b",)"
                                          R"("algorithm":"AES-256-GCM","kdf":{"name":"PBKDF2","hash":"SHA-256",)"
                                          R"("iterations":600000,"salt":"\\\n"}})");
}

TEST_F(EnvelopeTest, SealWritesTheMembersInOrderAndOpensWithTheKey) {
  const std::string text = stored();
  const Json first = parse_json(text).value();
  const Json second = sealed();
  EXPECT_EQ(text, compact_json(first));
  // Everything up to the nonce is fixed by the key's id and salt. What follows differs with each
  // sealing, so only this head can be compared as text.
  const std::string expected_head = R"({"kind":"quorvale-protected-vault","version":1,"id":")" + key().id +
                                    R"(","algorithm":"AES-256-GCM","kdf":{"name":"PBKDF2","hash":"SHA-256",)"
                                    R"("iterations":600000,"salt":")" +
                                    key().salt + R"("},"iv":")";
  EXPECT_EQ(text.substr(0, expected_head.size()), expected_head);
  // A nonce of 12 bytes is 96 bits, exactly 16 characters.
  EXPECT_EQ(first["iv"].get<std::string>().size(), 16u);
  // GCM keeps the length of the plaintext and appends a tag of 16 bytes.
  EXPECT_EQ(base64url_decode(first["ciphertext"].get<std::string>())->size(),
            compact_json(sample_document()).size() + 16);

  // Same key: same header, fresh nonce and ciphertext.
  for (const char* same : {"kind", "version", "id", "algorithm", "kdf"}) EXPECT_EQ(first[same], second[same]) << same;
  EXPECT_NE(first["iv"], second["iv"]);
  EXPECT_NE(first["ciphertext"], second["ciphertext"]);
  for (const Json& envelope : {first, second}) {
    auto document = open_envelope_text_with_key(compact_json(envelope), key());
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->text(), compact_json(sample_document()));
  }
  // The key of another envelope opens nothing; no key is derived on the way.
  auto other = create_vault_key(kPassword);
  ASSERT_TRUE(other) << other.error();
  // The other key comes from the same password, but with a salt and id of its own, so its bytes
  // differ.
  EXPECT_EQ(open_envelope_text_with_key(text, *other).error(), kChangedOnDisk);
  // Here id and salt match the envelope and only the key bytes are foreign, so no comparison of
  // headers can refuse it; the tag has to.
  VaultKey same_id{key().id, key().salt, crypto::SecretBytes(other->key.view())};
  EXPECT_EQ(open_envelope_text_with_key(text, same_id).error(), kChangedOnDisk);
}

TEST_F(EnvelopeTest, ParseAcceptsTheLooseFormsAndRefusesEveryBrokenMember) {
  const Json sound = sealed();
  using Edit = std::function<void(Json&)>;
  // Each helper returns an edit that holds its own copy of the value. The loops below apply it to
  // a new copy of the sound envelope, so one row does not build on another.
  const auto set = [](const char* key, Json value) -> Edit { return [=](Json& e) { e[key] = value; }; };
  const auto set_kdf = [](const char* key, Json value) -> Edit { return [=](Json& e) { e["kdf"][key] = value; }; };
  const auto drop = [](const char* key) -> Edit { return [=](Json& e) { e.erase(key); }; };
  const std::string salt = sound["kdf"]["salt"];
  const std::string iv = sound["iv"];

  // Numbers count by value, so 1.0 is version 1. An id needs 36 characters that are hex digits or
  // hyphens, wherever the hyphens stand. Unknown members are passed over at both levels. A
  // ciphertext of 16 bytes has room for the tag alone, that of an empty plaintext, and parsing
  // does not try to open it.
  const std::pair<const char*, Edit> accepted[] = {
      {"version 1.0", set("version", 1.0)},
      {"iterations 600000.0", set_kdf("iterations", 600000.0)},
      {"upper-case id", set("id", "0F0E0D0C-ABCD-4000-8000-0000000000FF")},
      {"id of hyphens", set("id", std::string(36, '-'))},
      {"extra members",
       [](Json& e) {
         e["note"] = "x";
         e["kdf"]["extra"] = 1;
       }},
      {"other order",
       [](Json& e) {
         Json r = Json::object();
         // Rebuilds the envelope from its last member to its first; the members inside `kdf` keep
         // their order.
         for (auto it = e.rbegin(); it != e.rend(); ++it) r[it.key()] = *it;
         e = r;
       }},
      {"data-free bits set", set("iv", iv.substr(0, 15) + (iv[15] == 'A' ? "B" : "A"))},
      {"ciphertext of 16 bytes", set("ciphertext", base64url_encode(std::string(16, 'x')))},
  };
  for (const auto& [what, edit] : accepted) {
    Json envelope = sound;
    edit(envelope);
    auto parsed = parse_vault_envelope(envelope);
    EXPECT_TRUE(parsed) << what << ": " << parsed.error();
  }
  ASSERT_TRUE(parse_vault_envelope(sound));
  // The parsed salt stays base64url text, the form in which `envelope_aad` takes it.
  EXPECT_EQ(parse_vault_envelope(sound)->salt, salt);

  // Rows sit just beside a limit or break one rule alone. In "salt standard alphabet", 31 bytes
  // give 42 characters and the plus makes 43, the right length, so only the alphabet can refuse
  // it. A version of true must not pass as 1, and 15 bytes of ciphertext are too few for a tag.
  // All of them share one error text.
  const std::pair<const char*, Edit> refused[] = {
      {"null", [](Json& e) { e = nullptr; }},
      {"array", [](Json& e) { e = Json::array({e}); }},
      {"string", [](Json& e) { e = "envelope"; }},
      {"no kdf", drop("kdf")},
      {"kdf a string", set("kdf", "PBKDF2")},
      {"kind", set("kind", "quorvale-protected-vault2")},
      {"version text", set("version", "1")},
      {"version 2", set("version", 2)},
      {"version true", set("version", true)},
      {"algorithm", set("algorithm", "AES-128-GCM")},
      {"kdf name", set_kdf("name", "scrypt")},
      {"kdf hash", set_kdf("hash", "SHA-512")},
      {"iterations", set_kdf("iterations", 599999)},
      {"no salt", [](Json& e) { e["kdf"].erase("salt"); }},
      {"salt padded", set_kdf("salt", salt + "=")},
      {"salt 31 bytes", set_kdf("salt", base64url_encode(std::string(31, 's')))},
      {"salt 33 bytes", set_kdf("salt", base64url_encode(std::string(33, 's')))},
      {"salt standard alphabet", set_kdf("salt", base64url_encode(std::string(31, 's')) + "+")},
      {"id 35", set("id", std::string(35, 'a'))},
      {"id 37", set("id", std::string(37, 'a'))},
      {"id with g", set("id", "g" + std::string(35, 'a'))},
      {"id number", set("id", 5)},
      {"iv 11 bytes", set("iv", base64url_encode(std::string(11, 'i')))},
      {"iv 13 bytes", set("iv", base64url_encode(std::string(13, 'i')))},
      {"iv empty", set("iv", "")},
      {"iv 4n+1", set("iv", iv + "A")},
      {"no ciphertext", drop("ciphertext")},
      {"ciphertext array", set("ciphertext", Json::array())},
      {"ciphertext 15 bytes", set("ciphertext", base64url_encode(std::string(15, 'c')))},
  };
  for (const auto& [what, edit] : refused) {
    Json envelope = sound;
    edit(envelope);
    auto parsed = parse_vault_envelope(envelope);
    ASSERT_FALSE(parsed) << what;
    EXPECT_EQ(parsed.error(), kEnvelopeDamaged) << what;
  }
}

TEST_F(EnvelopeTest, OversizedCiphertextIsRefusedBeforeDecoding) {
  Json envelope = sealed();
  // Valid base64url that would decode fine: only the length bound can refuse it.
  envelope["ciphertext"] = std::string(kMaxCiphertextChars + 2, 'A');
  EXPECT_EQ(parse_vault_envelope(envelope).error(), kEnvelopeDamaged);
}

TEST_F(EnvelopeTest, TamperedHeaderOrBodyFailsTheTag) {
  const Json sound = sealed();
  // The flip is made in the decoded bytes, which are then encoded again. The text stays valid and
  // as long as before, so parsing accepts it. The last byte of a ciphertext belongs to the tag,
  // the first to the encrypted document.
  const auto flip_last = [](std::string text) {
    auto bytes = *base64url_decode(text);
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    return base64url_encode(bytes);
  };
  const auto flip_first = [](std::string text) {
    auto bytes = *base64url_decode(text);
    bytes.front() = static_cast<char>(bytes.front() ^ 1);
    return base64url_encode(bytes);
  };
  std::string other_id = sound["id"];
  // The replacement is again a hex digit, so the id keeps its valid shape and is wrong only as
  // associated data.
  other_id[0] = other_id[0] == 'a' ? 'b' : 'a';
  const std::pair<const char*, std::function<void(Json&)>> edits[] = {
      {"id", [&](Json& e) { e["id"] = other_id; }},
      {"iv", [&](Json& e) { e["iv"] = flip_first(e["iv"]); }},
      {"tag", [&](Json& e) { e["ciphertext"] = flip_last(e["ciphertext"]); }},
      {"ciphertext byte", [&](Json& e) { e["ciphertext"] = flip_first(e["ciphertext"]); }},
  };
  for (const auto& [what, edit] : edits) {
    Json envelope = sound;
    edit(envelope);
    // The same failure is told in two ways. With the key already in hand, the envelope must have
    // changed; with a typed password, a failed tag cannot be told from a wrong password, so that
    // is what is reported.
    EXPECT_EQ(open_envelope_text_with_key(compact_json(envelope), key()).error(), kChangedOnDisk) << what;
    EXPECT_EQ(open_envelope_text(compact_json(envelope), kPassword).error(), kWrongPassword) << what;
  }
  // Another valid salt changes both the derived key and the associated data.
  Json envelope = sound;
  // 32 bytes, so the parser has no objection.
  envelope["kdf"]["salt"] = base64url_encode(std::string(32, 'z'));
  EXPECT_EQ(open_envelope_text(compact_json(envelope), kPassword).error(), kWrongPassword);
  EXPECT_EQ(open_envelope_text_with_key(compact_json(envelope), key()).error(), kChangedOnDisk);
}

TEST_F(EnvelopeTest, OpenChecksTheFormatBeforeThePassword) {
  const std::string sound = stored();
  EXPECT_EQ(open_envelope_text(sound, "").error(), kEnterPassword);
  EXPECT_EQ(open_envelope_text(sound, std::string(1025, 'p')).error(), kEnterPassword);
  Json damaged = parse_json(sound).value();
  damaged["version"] = 2;
  EXPECT_EQ(open_envelope_text(compact_json(damaged), kPassword).error(), kEnvelopeDamaged);
  // Both the format and the password are unusable here, and the format's error wins.
  EXPECT_EQ(open_envelope_text(compact_json(damaged), "").error(), kEnvelopeDamaged);
  EXPECT_EQ(open_envelope_text_with_key(compact_json(damaged), key()).error(), kEnvelopeDamaged);
  // Within the length limits, so this password is turned into a key and fails only at the tag.
  EXPECT_EQ(open_envelope_text(sound, "correct horse battery stapler").error(), kWrongPassword);

  auto opened = open_envelope_text(sound, kPassword);
  ASSERT_TRUE(opened) << opened.error();
  // Opening by password also hands back the key with the envelope's id and salt. It equals the key
  // that sealed the sample, as the same password and salt derive the same bytes.
  EXPECT_EQ(opened->key.id, key().id);
  EXPECT_EQ(opened->key.salt, key().salt);
  EXPECT_EQ(opened->key.key.view(), key().key.view());
  EXPECT_EQ(opened->document.text(), compact_json(sample_document()));
}

TEST_F(EnvelopeTest, PlaintextThatIsNotJsonFailsBothOpeningsWithTheirTexts) {
  Json envelope = sealed();
  // Sealed under the right key, with the matching header and a new nonce, so the tag holds. The
  // plaintext breaks off after its first member name, so the failure comes from reading it as
  // JSON, and it is reported with the same texts as a failed tag.
  auto nonce = crypto::random_bytes(12);
  auto ciphertext =
      crypto::aes256_gcm_seal(key().key, nonce->view(), "{\"vault\":", envelope_aad(key().id, key().salt));
  envelope["iv"] = base64url_encode(nonce->view());
  envelope["ciphertext"] = base64url_encode(*ciphertext);
  EXPECT_EQ(open_envelope_text_with_key(compact_json(envelope), key()).error(), kChangedOnDisk);
  EXPECT_EQ(open_envelope_text(compact_json(envelope), kPassword).error(), kWrongPassword);
}

TEST(EnvelopePlaintext, SecretTextMatchesTheCompactWriterAndTreesAreWiped) {
  Json value = sample_document();
  // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
  value["bad"] = std::string(
      "a\xFF"
      "b");  // invalid UTF-8 is replaced, never thrown on
  value["float"] = 1.5;
  for (const Json& written : {value, Json::object()}) {
    // The text is measured first and then written into a buffer of exactly that size, so measuring
    // and writing must agree to the byte on escapes and replaced characters.
    crypto::SecretBytes secret = crypto::SecretBytes::unset(compact_json_size(written));
    write_compact_json(written, secret.data(), secret.size());
    EXPECT_EQ(secret.view(), compact_json(written));
  }
  wipe_json(value);
  EXPECT_TRUE(value.is_null());
}

// ---- interoperability with the front end's WebCrypto code -------------------------------

namespace {

// Walks PATH from left to right and takes the first regular file named node that may be executed;
// with "/a:/b" it tries /a/node, then /b/node. An unset PATH finds nothing.
std::optional<fs::path> find_node() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path candidate = fs::path(rest.substr(0, colon)) / "node";
    std::error_code ignored;
    // The form with an error code does not throw for a folder that is missing or cannot be read;
    // such an entry is just passed over.
    if (fs::is_regular_file(candidate, ignored) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return std::nullopt;
}

// Runs the front end's envelope code; answers its exit code, its message in `error`.
int run_interop(const fs::path& node, const std::vector<std::string>& args, const TempFolder& dir, std::string& error) {
  const fs::path script = fs::path(__FILE__).parent_path() / "interop" / "vault_envelope.mjs";
  // Single quotes keep spaces in paths from splitting an argument in the shell, which requires
  // that the paths hold no single quote themselves.
  std::string command = "'" + node.string() + "' '" + script.string() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " 2>'" + (dir / "stderr").string() + "'";
  const int status = std::system(command.c_str());
  error = read_text(dir / "stderr");
  // `std::system` answers a wait status, from which the exit code has to be taken. A command ended
  // by a signal has none and gives -1, which the callers' expected 0 does not match.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The front end imports encrypted backups sealed here and seals its own with the same
// format; both directions must open, with byte-identical associated data.
TEST(EnvelopeInterop, SealedHereOpensInWebCryptoAndBack) {
  auto node = find_node();
  if (!node) GTEST_SKIP() << "node is not installed; the WebCrypto interoperability check was not run";
  TempFolder dir;
  // Both sides must turn this into the same UTF-8 bytes and keep the space at its end, or the keys
  // differ. It is handed over in a file, so the shell does not touch it.
  const std::string password = "p\xC3\xA4ssword \xF0\x9F\x8C\xB1 with spaces ";
  write_text(dir / "password", password);
  std::string error;

  auto key = create_vault_key(password);
  ASSERT_TRUE(key) << key.error();
  write_text(dir / "native.json", sealed_text(sample_document(), *key));
  ASSERT_EQ(
      run_interop(*node,
                  {"open", (dir / "password").string(), (dir / "native.json").string(), (dir / "opened.json").string()},
                  dir, error),
      0)
      << error;
  // Compared as JSON values, so the script is free in how it lays out its output.
  EXPECT_EQ(parse_json(read_text(dir / "opened.json")), sample_document());
  ASSERT_EQ(run_interop(*node, {"aad", (dir / "native.json").string(), (dir / "aad").string()}, dir, error), 0)
      << error;
  EXPECT_EQ(read_text(dir / "aad"), envelope_aad(key->id, key->salt));

  // The way back: the script seals with an id and salt of its own, and the native code derives the
  // key from what the envelope says.
  write_text(dir / "document.json", compact_json(sample_document()));
  ASSERT_EQ(
      run_interop(*node,
                  {"seal", (dir / "password").string(), (dir / "document.json").string(), (dir / "web.json").string()},
                  dir, error),
      0)
      << error;
  auto web = parse_json(read_text(dir / "web.json"));
  ASSERT_TRUE(web);
  auto opened = open_envelope_text(read_text(dir / "web.json"), password);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(parse_json(opened->document.text()).value(), sample_document());
  EXPECT_EQ(opened->key.id, (*web)["id"].get<std::string>());
}

TEST_F(EnvelopeTest, StoredFormIsTheCompactTextAndAnyJsonFormReadsBack) {
  const std::string stored = EnvelopeTest::stored();
  const Json sound = parse_json(stored).value();
  EXPECT_EQ(stored, compact_json(sound));
  EXPECT_EQ(parse_envelope_text(stored).value(), sound);

  // Forms the fast reading does not cover go through the JSON reader with the same result.
  Json reordered = Json::object();
  reordered["ciphertext"] = sound["ciphertext"];
  // `ciphertext` is already present, so assigning it again leaves it at the front while the others
  // follow behind.
  for (const auto& [key, value] : sound.items()) reordered[key] = value;
  Json tricky = sound;
  // Taken out and added again below, so that the misleading note stands before the real member.
  tricky.erase("ciphertext");
  tricky["note"] = R"(,"ciphertext":"AAAA"})";  // the member's opening inside a string
  tricky["ciphertext"] = sound["ciphertext"];
  // The last two texts name `ciphertext` twice. Whichever of the two the JSON reader keeps, the
  // direct reading must give the same.
  const std::string texts[] = {pretty_json(sound), compact_json(reordered), compact_json(tricky),
                               R"({"ciphertext":"AAAA","kind":1,"ciphertext":"BBBB"})",
                               R"({"kind":1,"ciphertext":"AAAA","id":2,"ciphertext":"BBBB"})"};
  for (const std::string& text : texts) {
    EXPECT_EQ(parse_envelope_text(text).value(), parse_json(text).value()) << text.substr(0, 80);
    const auto direct = parse_vault_envelope_text(text);
    const auto via_json = parse_vault_envelope(*parse_json(text));
    ASSERT_EQ(direct.has_value(), via_json.has_value()) << text.substr(0, 80);
    if (direct) {
      EXPECT_EQ(direct->ciphertext, via_json->ciphertext);
    }
  }
  // Opening, with the password or with the key, reads every form as the JSON reader does,
  // a member after the ciphertext included.
  Json late_iv = sound;
  // Erasing and adding again moves the nonce behind the ciphertext, though it is needed before
  // decryption can begin.
  late_iv.erase("iv");
  late_iv["iv"] = sound["iv"];
  for (const std::string& text : {stored, pretty_json(sound), compact_json(late_iv), compact_json(tricky)}) {
    auto opened = open_envelope_text(text, kPassword);
    ASSERT_TRUE(opened) << opened.error() << text.substr(0, 80);
    EXPECT_EQ(parse_json(opened->document.text()).value(), sample_document());
    auto with_key = open_envelope_text_with_key(text, key());
    ASSERT_TRUE(with_key) << with_key.error() << text.substr(0, 80);
    EXPECT_EQ(parse_json(with_key->text()).value(), sample_document());
  }
  // Two ways to fail: valid JSON that is not an envelope, and an envelope without its closing
  // brace, which is not JSON at all.
  for (const std::string& text : {texts[3], stored.substr(0, stored.size() - 1)}) {
    const auto via_json = parse_json(text);
    // The expected error comes from whichever step fails first, JSON reading or envelope parsing.
    const auto read_as_json = via_json ? parse_vault_envelope(*via_json).error() : parse_json_reporting(text).error();
    EXPECT_EQ(open_envelope_text(text, kPassword).error(), read_as_json);
    EXPECT_EQ(open_envelope_text_with_key(text, key()).error(), read_as_json);
  }
  EXPECT_EQ(parse_envelope_text(stored.substr(0, stored.size() - 1)).error(),
            parse_json_reporting(stored.substr(0, stored.size() - 1)).error());
  // The ciphertext member is well formed, but what stands before it is not JSON, so the whole text
  // has to be refused.
  EXPECT_FALSE(parse_envelope_text(R"({"kind":,"ciphertext":"AAAA"})"));
  EXPECT_EQ(parse_vault_envelope_text("not json").error(), parse_json_reporting("not json").error());
}
