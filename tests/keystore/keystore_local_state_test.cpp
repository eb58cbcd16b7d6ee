/*
 * Checks how secrets are sealed at rest through two layers of keys. A wrapping key in its own file
 * protects the key stored in the Local State file, and that key seals each secret into base64
 * text. Opening only reads: it never creates a key or moves a file. Sealing may create both files,
 * and it sets an unusable Local State aside, but only once a new key can be protected. Failures of
 * the store carry one fixed sentence, whatever the cause.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "common/json.hpp"
#include "crypto/base64.hpp"
#include "keystore/local_state_key_store.hpp"
#include "platform/data_protection.hpp"
#include "support/temp_folder.hpp"

using namespace vellumry;
using namespace vellumry::keystore;
using vellumry::test_support::read_text;
using vellumry::test_support::TempFolder;
using vellumry::test_support::write_text;
namespace fs = std::filesystem;

namespace {

// Expected for a missing key, a damaged file and a forged text alike, so the message does not tell
// the cases apart.
const std::string kUnavailable =
    "Secure key storage is unavailable. Export your notes and disconnect sync before trying again.";

// Members are initialised in the order they are declared and each uses earlier ones, so they must
// not be reordered. Only the temporary folder is set up here; the tests rely on both key files
// being absent at first.
struct KeyStoreFixture {
  TempFolder dir;
  fs::path local_state = dir / "data/Local State";
  fs::path protection_key = dir / "state/data-protection.key";
  data_protection::DataProtection protection{protection_key};
  LocalStateKeyStore store{local_state, protection};
};

unsigned mode_of(const fs::path& path) {
  // Zeroed so that a failed stat gives mode 0, which matches none of the expected modes, instead
  // of stray bits.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST(KeyStoreBase64, StrictDecoding) {
  EXPECT_EQ(crypto::base64_encode(""), "");
  EXPECT_EQ(crypto::base64_encode("f"), "Zg==");
  EXPECT_EQ(crypto::base64_encode("fo"), "Zm8=");
  EXPECT_EQ(crypto::base64_encode("foo"), "Zm9v");
  EXPECT_EQ(crypto::base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(crypto::base64_encode("\xfb\xff\xbf"), "+/+/");
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Lengths across the short-string buffer and its doubling, and every byte value.
  for (std::size_t size : {1u, 2u, 11u, 12u, 13u, 22u, 23u, 24u, 25u, 256u}) {
    const std::string bytes = all.substr(0, size);
    const std::string text = crypto::base64_encode(bytes);
    // Each started group of 3 bytes gives 4 characters: 22 bytes make 8 groups, thus 32
    // characters.
    EXPECT_EQ(text.size(), (size + 2) / 3 * 4) << size;
    EXPECT_EQ(crypto::base64_decode(text), bytes) << size;
  }
  EXPECT_EQ(crypto::base64_decode("Zm8="), "fo");
  // Missing padding, leftover bits that are not zero (Zm9= and Zh==), a letter after the padding,
  // a single data character, the URL alphabet, and two texts joined. A lenient decoder would
  // accept several texts for the same bytes.
  for (const char* bad : {"Zm8", "Zm9=", "Zg=a", "Z===", "Zm-v", "Zh==", "Zm8=Zm8="}) {
    EXPECT_FALSE(crypto::base64_decode(bad)) << bad;
  }
}

TEST(LocalStateKeyStore, OpeningBeforeAnyKeyCreatesNothing) {
  KeyStoreFixture f;
  // Well formed, with marker, 12-byte nonce and 20 further bytes, so it is refused for want of a
  // key and not for its shape.
  auto sealed_elsewhere = crypto::base64_encode(std::string("v10") + std::string(12, 'n') + std::string(20, 'c'));
  auto opened = f.store.decrypt(sealed_elsewhere);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), kUnavailable);
  EXPECT_FALSE(fs::exists(f.local_state));
  EXPECT_FALSE(fs::exists(f.protection_key));
}

TEST(LocalStateKeyStore, SealingWithoutUsableDataProtectionCreatesNothing) {
  KeyStoreFixture f;
  // Seven bytes cannot be a wrapping key, so no new store key could be protected and none may be
  // written.
  write_text(f.protection_key, "damaged");
  auto sealed = f.store.encrypt("x");
  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error(), kUnavailable);
  EXPECT_FALSE(fs::exists(f.local_state));
}

TEST(LocalStateKeyStore, FirstSealCreatesPrivateKeyFileThatLaterSealsReuse) {
  KeyStoreFixture f;
  auto first = f.store.encrypt("{\"token\":\"secret\"}");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(fs::exists(f.local_state));
  const std::string key_file = read_text(f.local_state);
  auto document = parse_json(key_file);
  ASSERT_TRUE(document);
  // A new key file holds nothing but os_crypt with its one member.
  ASSERT_EQ(document->size(), 1u);
  ASSERT_EQ((*document)["os_crypt"].size(), 1u);
  const std::string encoded = (*document)["os_crypt"]["encrypted_key"].get<std::string>();
  // The prefix stands before the protected blob, inside the base64 text.
  EXPECT_EQ(crypto::base64_decode(encoded)->substr(0, 5), "DPAPI");
  EXPECT_EQ(key_file.find("secret"), std::string::npos);
  EXPECT_EQ(mode_of(f.local_state), 0600u);
  EXPECT_EQ(mode_of(f.protection_key), 0600u);
  // The folder is created along with the key and must be closed to other users too.
  EXPECT_EQ(mode_of(f.protection_key.parent_path()), 0700u);

  auto second = f.store.encrypt("{\"token\":\"secret\"}");
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);  // fresh nonce
  // The second seal must leave the file as it is: a new key would make the first text unreadable.
  EXPECT_EQ(read_text(f.local_state), key_file);
  EXPECT_EQ(f.store.decrypt(*first), "{\"token\":\"secret\"}");
  EXPECT_EQ(f.store.decrypt(*second), "{\"token\":\"secret\"}");
  // A store built afresh over the same files opens what the first one sealed.
  LocalStateKeyStore again(f.local_state, f.protection);
  EXPECT_EQ(again.decrypt(*first), "{\"token\":\"secret\"}");
}

TEST(LocalStateKeyStore, SealedTextShapeAndTampering) {
  KeyStoreFixture f;
  auto empty = f.store.encrypt("");
  ASSERT_TRUE(empty);
  // 3 bytes of marker, 12 of nonce and 16 of tag make 31, the least a sealed text can have; the
  // plaintext adds its own length.
  EXPECT_EQ(crypto::base64_decode(*empty)->size(), 31u);
  EXPECT_EQ(f.store.decrypt(*empty), "");
  auto sealed = f.store.encrypt("h\xC3\xA9llo");
  ASSERT_TRUE(sealed);
  const std::string bytes = *crypto::base64_decode(*sealed);
  ASSERT_EQ(bytes.size(), 31u + 6u);

  auto with = [&](std::string changed) { return crypto::base64_encode(changed); };
  std::string flipped = bytes;
  // The ciphertext of 6 bytes begins at offset 15, so offset 20 is its last byte and the tag
  // follows it.
  flipped[20] ^= 1;
  std::string marker = bytes;
  marker.replace(0, 3, "v11");
  std::string unpadded = *sealed;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  // 37 bytes leave one over after groups of three, so the text ends in two padding signs. Without
  // any padding to strip, the row below would test the valid text.
  ASSERT_NE(unpadded, *sealed);
  // The 30 bytes are one short of the minimum of 31 and must be refused without reading past the
  // end.
  for (const std::string& bad : {with(flipped), with(marker), with(bytes.substr(0, 30)), unpadded, std::string("%%")}) {
    auto opened = f.store.decrypt(bad);
    ASSERT_FALSE(opened) << bad;
    EXPECT_EQ(opened.error(), kUnavailable);
  }
}

// The "Local State.damaged-<uuid>" files beside the key file.
static std::vector<fs::path> set_aside_files(const fs::path& local_state) {
  // The folder of the key file must exist, since the iterator throws otherwise. The key file
  // itself lacks the longer prefix and is not counted.
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(local_state.parent_path())) {
    if (entry.path().filename().string().starts_with("Local State.damaged-")) found.push_back(entry.path());
  }
  return found;
}

TEST(LocalStateKeyStore, UnusableKeyFileIsSetAsideWhenASecretMustBeSealed) {
  struct Damage {
    const char* name;
    std::function<void(KeyStoreFixture&)> make;
    // False where the damage has no content to compare; reading the FIFO back would block the
    // test.
    bool regular_file = true;
  };
  // The text is captured by value, as the returned function runs long after this call has ended.
  auto content = [](std::string text) { return [text](KeyStoreFixture& f) { write_text(f.local_state, text); }; };
  const Damage damages[] = {
      {"an array", content("[]")},
      {"a number for the key", content(R"({"os_crypt":{"encrypted_key":5}})")},
      {"not JSON", content("not json")},
      {"empty", content("")},
      {"not base64", content(R"({"os_crypt":{"encrypted_key":"%%%"}})")},
      {"the prefix alone", content(R"({"os_crypt":{"encrypted_key":"RFBBUEk="}})")},
      {"a blob of another protection key",
       [](KeyStoreFixture& f) {
         // This file is well formed in every part; only the wrapping key does not match, so the
         // damage shows at the last step of loading.
         data_protection::DataProtection other(f.dir / "other/key");
         LocalStateKeyStore elsewhere(f.local_state, other);
         ASSERT_TRUE(elsewhere.encrypt("x"));
       }},
      {"larger than a key file can be", content(std::string(2 << 20, ' '))},
      {"a folder", [](KeyStoreFixture& f) { fs::create_directories(f.local_state / "inside"); }, false},
      {"a FIFO",
       [](KeyStoreFixture& f) {
         fs::create_directories(f.local_state.parent_path());
         ASSERT_EQ(::mkfifo(f.local_state.c_str(), 0600), 0);
       },
       false},
  };
  // Marker plus 28 bytes is the minimum of 31, so the text passes a check of its length and the
  // key file has to be looked at.
  const std::string sealed_elsewhere = crypto::base64_encode(std::string("v10") + std::string(28, 'x'));
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    KeyStoreFixture f;
    damage.make(f);
    const std::string before = damage.regular_file ? read_text(f.local_state) : "";

    // Opening never replaces anything.
    EXPECT_EQ(f.store.decrypt(sealed_elsewhere).error(), kUnavailable);
    EXPECT_TRUE(set_aside_files(f.local_state).empty());

    // Sealing keeps the damaged file beside a new key file and goes on.
    auto sealed = f.store.encrypt("{\"token\":\"new\"}");
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(f.store.decrypt(*sealed), "{\"token\":\"new\"}");
    const auto aside = set_aside_files(f.local_state);
    ASSERT_EQ(aside.size(), 1u);
    if (damage.regular_file) {
      // The old file is kept byte for byte, in case its key can still be recovered.
      EXPECT_EQ(read_text(aside[0]), before);
    }
    EXPECT_TRUE(fs::is_regular_file(f.local_state));
    EXPECT_EQ(mode_of(f.local_state), 0600u);

    // The new key file is sound: nothing more is set aside.
    ASSERT_TRUE(f.store.encrypt("again"));
    EXPECT_EQ(set_aside_files(f.local_state).size(), 1u);
  }
}

// The order matters: a new key must be protected before the old file is moved. Otherwise a broken
// wrapping key would cost the user the key file and give nothing in return.
TEST(LocalStateKeyStore, NothingIsSetAsideWhileNoNewKeyCanBeProtected) {
  KeyStoreFixture f;
  write_text(f.local_state, "not json");
  write_text(f.protection_key, "damaged");
  EXPECT_EQ(f.store.encrypt("x").error(), kUnavailable);
  EXPECT_EQ(read_text(f.local_state), "not json");
  EXPECT_TRUE(set_aside_files(f.local_state).empty());
}

TEST(LocalStateKeyStore, FurtherMembersAreIgnoredAndAWrongLengthKeyIsRefused) {
  KeyStoreFixture f;
  auto sealed = f.store.encrypt("kept");
  ASSERT_TRUE(sealed);
  auto document = *parse_json(read_text(f.local_state));
  document["profile"] = {{"name", "x"}};
  document["os_crypt"]["other"] = 1;
  // The same key goes back with members the store does not know; they must not make the file count
  // as damaged.
  write_text(f.local_state, compact_json(document));
  EXPECT_EQ(f.store.decrypt(*sealed), "kept");

  // A blob that the data protection opens to 16 bytes is not a key.
  auto blob = f.protection.protect(std::string(16, 'k'));
  ASSERT_TRUE(blob);
  // Prefix, base64 and protection are all valid here, so the length of the key alone is at fault.
  document["os_crypt"]["encrypted_key"] = crypto::base64_encode("DPAPI" + *blob);
  write_text(f.local_state, compact_json(document));
  EXPECT_EQ(f.store.decrypt(*sealed).error(), kUnavailable);
}

TEST(DataProtection, BlobOpensOnlyWithItsOwnWrappingKey) {
  TempFolder dir;
  data_protection::DataProtection mine(dir / "a/key");
  data_protection::DataProtection other(dir / "b/key");
  auto blob = mine.protect("thirty-two bytes of key material");
  ASSERT_TRUE(blob);
  EXPECT_EQ(std::string(mine.unprotect(*blob)->view()), "thirty-two bytes of key material");
  // Makes the other wrapping key exist first, so the refusal below comes from a wrong key and not
  // from a missing one.
  ASSERT_TRUE(other.protect("x"));
  EXPECT_FALSE(other.unprotect(*blob));
  std::string changed = *blob;
  changed.back() ^= 1;
  EXPECT_FALSE(mine.unprotect(changed));
  // A wrapping key that is not 32 bytes is never replaced by a new one.
  write_text(dir / "c/key", "short");
  data_protection::DataProtection damaged(dir / "c/key");
  EXPECT_FALSE(damaged.protect("x"));
  EXPECT_EQ(read_text(dir / "c/key"), "short");
}

TEST(DataProtection, WrappingKeyLivesInTheStateFolderOrTheTestFolder) {
  EXPECT_EQ(data_protection::wrapping_key_path(fs::path("/t")), fs::path("/t/data-protection.key"));
  // Copied into a string at once, because setenv may invalidate the pointer; after that only its
  // being null is used.
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string restore = saved ? saved : "";
  ::setenv("XDG_STATE_HOME", "/state", 1);
  // An EXPECT and not an ASSERT, so that a failure still reaches the lines that restore the
  // variable for later tests.
  EXPECT_EQ(data_protection::wrapping_key_path(std::nullopt), fs::path("/state/quorvale-notes/data-protection.key"));
  if (saved) {
    ::setenv("XDG_STATE_HOME", restore.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}
