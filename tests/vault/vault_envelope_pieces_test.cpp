/*
 * Checks that an envelope written in pieces has the same bytes as the envelope's stored form, and
 * that the piecewise read-back check accepts that text and refuses altered ones. The helper
 * `written` seals a made-up plaintext under one shared key and gives back the text with its seal;
 * `checks` then feeds a text, in steps of a chosen size, to a check built from that seal, the
 * plaintext and the key. One test follows the good path through to opening, the other spoils one
 * input at a time.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/sealed_envelope.hpp"
#include "vault/envelope/envelope.hpp"
#include "vault/envelope/envelope_keys.hpp"
#include "vault/envelope/envelope_pieces.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using vellumry::test_support::write_envelope;

namespace {

// One key made once: a derivation costs a fifth of a second.
const VaultKey& test_key() {
  static const VaultKey key = *create_vault_key("pieces of a long passphrase");
  return key;
}

std::string plain_of(std::size_t size) {
  std::string plain(size, '\0');
  // As 7 and 26 share no divisor, the pattern a, h, o, v, c runs through all 26 letters before it
  // repeats.
  for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<char>('a' + i * 7 % 26);
  return plain;
}

using Written = test_support::WrittenEnvelope;

Written written(std::string_view plain, const VaultKey& key = test_key()) { return write_envelope(plain, key); }

// Feeds `text` to a check in pieces of `step` characters.
bool checks(const Written& w, std::string_view text, std::string_view plain, std::size_t step,
            const VaultKey& key = test_key()) {
  // An early refusal ends the feeding; a text whose pieces all pass still has to pass `finish`,
  // where the check learns that nothing more follows.
  SealedPiecesCheck check(w.seal, plain, key);
  for (std::size_t at = 0; at < text.size(); at += step) {
    if (!check.add(text.substr(at, step))) return false;
  }
  return check.finish();
}

}  // namespace

// Around the piece size, where the tag shares the last piece's text, the form written
// in pieces is the envelope's stored form and opens to the plaintext.
TEST(EnvelopePieces, WrittenFormIsTheStoredEnvelopeAndOpens) {
  constexpr std::size_t kPiece = 3u << 18;
  // The piece size, 786432 bytes, is a multiple of 3 and so fills whole base64url groups. With the
  // 16 tag bytes added, these sizes leave every remainder by 3: size 0 leaves 1, size 1 leaves 2,
  // size 2 leaves none.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, kPiece - 1, kPiece, kPiece + 1, 2 * kPiece + 2}) {
    const std::string plain = plain_of(size);
    const Written w = written(plain);
    EXPECT_EQ(w.text.size(), w.seal.stored_size()) << size;
    auto envelope = parse_envelope_text(w.text);
    ASSERT_TRUE(envelope) << size;
    EXPECT_EQ(compact_json(*envelope), w.text) << size;
    auto parsed = parse_vault_envelope(*envelope);
    ASSERT_TRUE(parsed) << size;
    auto opened = decrypt_vault_envelope(*parsed, test_key().key);
    ASSERT_TRUE(opened) << size;
    EXPECT_EQ(opened->view(), plain) << size;
    // 4099 is 3 more than a multiple of 4, so the cuts move through the base64url groups instead
    // of falling between them.
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{4099}, w.text.size()}) {
      EXPECT_TRUE(checks(w, w.text, plain, step)) << size << " by " << step;
    }
  }
}

// Whatever part of the read-back differs, the check refuses it.
TEST(EnvelopePieces, CheckRefusesEveryChange) {
  // The 5 extra bytes and the 16 of the tag make 21, a multiple of 3, so the encoded text ends
  // without data-free bits and a change of its last characters changes real bytes.
  const std::string plain = plain_of((3u << 18) + 5);
  const Written w = written(plain);
  const auto changed = [&](std::size_t at) {
    std::string text = w.text;
    // The new character is itself in the base64url alphabet, so within the ciphertext only its
    // value can give the change away.
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
  };
  std::string other_plain = plain;
  other_plain[plain.size() - 1] ^= 1;
  const struct {
    const char* name;
    std::string text, plain;
  } rows[] = {
      {"opening", changed(10), plain},
      {"ciphertext", changed(w.seal.opening.size() + 100), plain},
      {"last piece", changed(w.text.size() - 40), plain},
      {"tag", changed(w.text.size() - 4), plain},
      {"closing", changed(w.text.size() - 1), plain},
      {"outside the alphabet",
       [&] {
         std::string text = w.text;
         text[w.seal.opening.size() + 7] = '=';
         return text;
       }(),
       plain},
      {"cut short", w.text.substr(0, w.text.size() - 3), plain},
      {"one character more", w.text + "}", plain},
      {"another plaintext", w.text, other_plain},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(checks(w, row.text, row.plain, 4099)) << row.name;
    EXPECT_FALSE(checks(w, row.text, row.plain, row.text.size())) << row.name;
  }
  // Text, seal and plaintext all belong together here; only the key is foreign.
  const VaultKey other = *create_vault_key("another long passphrase");
  EXPECT_FALSE(checks(w, w.text, plain, 4099, other));
}
