#pragma once
// Envelopes made as the encrypted file is written: sealed piece by piece into the stored form.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/json.hpp"
#include "vault/envelope/envelope.hpp"
#include "vault/envelope/envelope_keys.hpp"
#include "vault/envelope/envelope_pieces.hpp"

namespace vellumry::test_support {

struct WrittenEnvelope {
  vault::PieceSeal seal;
  std::string text;  // the stored form
};

inline WrittenEnvelope write_envelope(std::string_view plain, const vault::VaultKey& key) {
  auto seal = vault::begin_piece_seal(key, plain.size());
  EXPECT_TRUE(seal);
  if (!seal) return {};
  std::string text;
  EXPECT_TRUE(vault::write_sealed_pieces(*seal, plain, key, [&](std::string_view piece) -> Status {
    text += piece;
    return {};
  }));
  return {std::move(*seal), std::move(text)};
}

// The stored form of `document` (its compact JSON text) sealed under `key`.
inline std::string sealed_text(const Json& document, const vault::VaultKey& key) {
  return write_envelope(compact_json(document), key).text;
}

// The same as the envelope's JSON.
inline Json sealed_envelope(const Json& document, const vault::VaultKey& key) {
  return vault::parse_envelope_text(sealed_text(document, key)).value_or(Json());
}

}  // namespace vellumry::test_support
