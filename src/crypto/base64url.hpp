#pragma once
// Base64url (RFC 4648 section 5) without padding: the form of every key, token and
// sealed field the program exchanges.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumry::crypto {

inline constexpr char kBase64urlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Character -> its six bits, or -1 outside the alphabet: one table for every reader, as
// a sealed notebook's text runs to a hundred million characters.
inline constexpr std::array<std::int8_t, 256> kBase64urlValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) {
    values[static_cast<unsigned char>(kBase64urlAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}();

std::string base64url_encode(std::string_view bytes);
// The length of the text of `size` bytes, and that text written at `out`: the pieces of a
// large encoding, each a multiple of three bytes, can be written side by side.
std::size_t base64url_length(std::size_t size);
void base64url_write(std::string_view bytes, char* out);
// The same text appended to `text`.
void base64url_append(std::string& text, std::string_view bytes);

// Only the canonical text of a byte string: the 64 characters alone (no "=" or white
// space), a length that is not one more than a multiple of four, and zero leftover bits
// in the last character. Sealed fields from the network are read this way, so that one
// byte string has exactly one accepted spelling.
std::optional<std::string> base64url_decode_canonical(std::string_view text);

}  // namespace vellumry::crypto
