#include "vault/envelope_base64url.hpp"

#include <array>
#include <cstdint>

namespace vellumry::vault {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Character -> its six bits, or -1 outside the alphabet. The ciphertext of a large
// notebook runs to a hundred million characters, so this is a table, not a search.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

// Decodes whole groups and the tail; false at a character outside the alphabet.
bool decode_into(std::string_view text, char* out) {
  const std::size_t rest = text.size() % 4;
  const auto value = [&](std::size_t k) { return kValues[static_cast<unsigned char>(text[k])]; };
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    const int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
    if ((a | b | c | d) < 0) return false;
    const auto n = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
    *out++ = static_cast<char>(n >> 16 & 0xFF);
    *out++ = static_cast<char>(n >> 8 & 0xFF);
    *out++ = static_cast<char>(n & 0xFF);
  }
  // A tail of two or three characters carries one or two bytes; its remaining low bits
  // hold no data and are ignored.
  if (rest > 0) {
    const int a = value(i), b = value(i + 1), c = rest == 3 ? value(i + 2) : 0;
    if ((a | b | c) < 0) return false;
    const auto n = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6);
    *out++ = static_cast<char>(n >> 16 & 0xFF);
    if (rest == 3) *out++ = static_cast<char>(n >> 8 & 0xFF);
  }
  return true;
}

}  // namespace

std::string base64url_encode(std::string_view bytes) {
  std::string text;
  base64url_append(text, bytes);
  return text;
}

void base64url_append(std::string& text, std::string_view bytes) {
  const std::size_t rest = bytes.size() % 3;
  const std::size_t start = text.size();
  const std::size_t length = bytes.size() / 3 * 4 + (rest == 0 ? 0 : rest + 1);
  const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  // Written straight into the grown text: no zero fill of a buffer about to be
  // overwritten, no second copy.
  text.resize_and_overwrite(start + length, [&](char* data, std::size_t) {
    char* out = data + start;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
      const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
      *out++ = kAlphabet[n >> 18 & 63];
      *out++ = kAlphabet[n >> 12 & 63];
      *out++ = kAlphabet[n >> 6 & 63];
      *out++ = kAlphabet[n & 63];
    }
    if (rest > 0) {
      const std::uint32_t n = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
      *out++ = kAlphabet[n >> 18 & 63];
      *out++ = kAlphabet[n >> 12 & 63];
      if (rest == 2) *out++ = kAlphabet[n >> 6 & 63];
    }
    return start + length;
  });
}

bool is_base64url_text(std::string_view text) {
  for (char c : text) {
    if (kValues[static_cast<unsigned char>(c)] < 0) return false;
  }
  return true;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  if (text.empty() || text.size() % 4 == 1) return std::nullopt;
  const std::size_t rest = text.size() % 4;
  const std::size_t length = text.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1);
  std::string bytes;
  bool valid = true;
  bytes.resize_and_overwrite(length, [&](char* out, std::size_t) {
    valid = decode_into(text, out);
    return length;
  });
  if (!valid) return std::nullopt;
  return bytes;
}

}  // namespace vellumry::vault
