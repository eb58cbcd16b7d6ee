/*
 * Converts between bytes and padded base64, three bytes to four characters, through a 24-bit
 * number that holds one group. The encoder computes the exact output size first and fills it in
 * place, with a separate step for a last group of one or two bytes. The decoder gives up at the
 * first irregularity and returns no partial result.
 */
#include "crypto/base64.hpp"

#include <array>
#include <cstdint>

namespace vellumry::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the six-bit value of a character, or -1 outside the alphabet. "=" also gives -1, which is
// how the decoder refuses padding in a wrong place.
int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Written straight into a presized buffer: the scan of a large archive encodes every file.
  const std::size_t size = (bytes.size() + 2) / 3 * 4;
  std::string text;
  // The size is captured: GCC 12 may hand the callback the grown capacity instead.
  text.resize_and_overwrite(size, [bytes, size](char* out, std::size_t) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t whole = bytes.size() / 3 * 3;
    for (std::size_t i = 0; i < whole; i += 3, out += 4) {
      const std::uint32_t n = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
      out[0] = kAlphabet[n >> 18 & 63];
      out[1] = kAlphabet[n >> 12 & 63];
      out[2] = kAlphabet[n >> 6 & 63];
      out[3] = kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - whole;
    if (rest > 0) {
      // The second byte is read only when it exists; otherwise its bits are zero, which the
      // decoder insists on.
      const std::uint32_t n = std::uint32_t{in[whole]} << 16 | (rest == 2 ? std::uint32_t{in[whole + 1]} << 8 : 0);
      out[0] = kAlphabet[n >> 18 & 63];
      out[1] = kAlphabet[n >> 12 & 63];
      out[2] = rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
      out[3] = '=';
    }
    return size;
  });
  return text;
}

// Empty text decodes to an empty string, not to an error.
std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::array<int, 4> v{};
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      // Padding counts only in the last two places of the last group, so "=" anywhere else falls
      // through and is refused.
      if (c == '=' && last && k >= 2) {
        v[static_cast<std::size_t>(k)] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;  // data after padding
      v[static_cast<std::size_t>(k)] = value_of(c);
      if (v[static_cast<std::size_t>(k)] < 0) return std::nullopt;
    }
    const std::uint32_t n = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
    // The bits that padding makes surplus must be zero. "QQ==" gives 0x410000 and decodes to "A";
    // "QR==" gives 0x411000 and is refused, so that "A" has one spelling.
    if (padding == 2 && (n & 0xFFFF) != 0) return std::nullopt;
    if (padding == 1 && (n & 0xFF) != 0) return std::nullopt;
    bytes += static_cast<char>(n >> 16 & 0xFF);
    if (padding < 2) bytes += static_cast<char>(n >> 8 & 0xFF);
    if (padding < 1) bytes += static_cast<char>(n & 0xFF);
  }
  return bytes;
}

}  // namespace vellumry::crypto
