/*
 * Encodes and strictly decodes unpadded base64url. Encoding has one core, base64url_write, which
 * fills memory that the caller has sized with base64url_length; base64url_append pairs the two on
 * a growing string, and base64url_encode is an append to an empty one. The decoder instead
 * collects bits one character at a time.
 */
#include "crypto/base64url.hpp"

#include "common/large_buffers.hpp"

namespace vellumry::crypto {

std::string base64url_encode(std::string_view bytes) {
  std::string text;
  base64url_append(text, bytes);
  return text;
}

// A remainder of one byte takes two characters and of two bytes three: 4 bytes give 4 + 2 = 6.
std::size_t base64url_length(std::size_t size) { return size / 3 * 4 + (size % 3 == 0 ? 0 : size % 3 + 1); }

// Writes exactly base64url_length(bytes.size()) characters at `out`, with no terminator.
void base64url_write(std::string_view bytes, char* out) {
  const std::size_t rest = bytes.size() % 3;
  const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    *out++ = kBase64urlAlphabet[n >> 18 & 63];
    *out++ = kBase64urlAlphabet[n >> 12 & 63];
    *out++ = kBase64urlAlphabet[n >> 6 & 63];
    *out++ = kBase64urlAlphabet[n & 63];
  }
  if (rest > 0) {
    const std::uint32_t n = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    *out++ = kBase64urlAlphabet[n >> 18 & 63];
    *out++ = kBase64urlAlphabet[n >> 12 & 63];
    if (rest == 2) *out++ = kBase64urlAlphabet[n >> 6 & 63];
  }
}

// `bytes` must not point into `text`, because growing the string may move its storage.
void base64url_append(std::string& text, std::string_view bytes) {
  const std::size_t start = text.size();
  const std::size_t length = base64url_length(bytes.size());
  // Written straight into the grown text: no zero fill of a buffer about to be
  // overwritten, no second copy of a sealed notebook's hundred megabytes.
  text.resize_and_overwrite(start + length, [&](char* data, std::size_t) {
    advise_large_buffer(data, start + length);
    base64url_write(bytes, data + start);
    return start + length;
  });
}

std::optional<std::string> base64url_decode_canonical(std::string_view text) {
  // A single left-over character holds six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::uint32_t bits = 0;
  int held = 0;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  for (char c : text) {
    const int value = kBase64urlValues[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<char>(bits >> held & 0xFF));
      // Keeps only the bits not yet written out, so the test after the loop sees just the
      // leftovers. "QQ" ends with 0 and gives "A"; "QR" ends with 1 and is refused.
      bits &= (1u << held) - 1;
    }
  }
  // Two or four leftover bits: they carry no data and must be zero.
  if (bits != 0) return std::nullopt;
  return bytes;
}

}  // namespace vellumry::crypto
