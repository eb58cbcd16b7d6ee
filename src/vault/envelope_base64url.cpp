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
