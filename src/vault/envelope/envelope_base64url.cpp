/*
 * Turns unpadded base64url text back into bytes through a lookup table in which characters outside
 * the alphabet are negative. base64url_decode checks the length, sizes the result once and runs
 * base64url_decode_into on separate ranges of the text; one bad character in any range discards
 * the whole result. The range decoder also serves callers that bring their own buffer, and it
 * leaves the length check to them.
 */
#include "vault/envelope/envelope_base64url.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "common/large_buffers.hpp"
#include "vault/notebook/parallel_items.hpp"

namespace vellumry::vault {
namespace {

using crypto::kBase64urlValues;

// The piece count is rounded down, so a text under twice this size stays whole; 20 Mi characters
// give two pieces of 10 Mi.
constexpr std::size_t kPieceChars = 8u << 20;

}  // namespace

bool base64url_decode_into(std::string_view text, char* out) {
  const std::size_t rest = text.size() % 4;
  const auto value = [&](std::size_t k) { return kBase64urlValues[static_cast<unsigned char>(text[k])]; };
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    const int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
    // Valid values are never negative, so the OR has its sign bit set exactly when at least one
    // character is invalid.
    if ((a | b | c | d) < 0) return false;
    const auto n = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
    *out++ = static_cast<char>(n >> 16 & 0xFF);
    *out++ = static_cast<char>(n >> 8 & 0xFF);
    *out++ = static_cast<char>(n & 0xFF);
  }
  // A tail of two or three characters carries one or two bytes; its remaining low bits
  // hold no data and are ignored.
  if (rest > 0) {
    // A remainder of one would read past the end here, so callers must rule it out beforehand.
    const int a = value(i), b = value(i + 1), c = rest == 3 ? value(i + 2) : 0;
    if ((a | b | c) < 0) return false;
    const auto n = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6);
    *out++ = static_cast<char>(n >> 16 & 0xFF);
    if (rest == 3) *out++ = static_cast<char>(n >> 8 & 0xFF);
  }
  return true;
}

bool is_base64url_text(std::string_view text) {
  for (char c : text) {
    if (kBase64urlValues[static_cast<unsigned char>(c)] < 0) return false;
  }
  return true;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  if (text.empty() || text.size() % 4 == 1) return std::nullopt;
  const std::size_t rest = text.size() % 4;
  // Ten characters, for example, are two groups (6 bytes) and a tail of two (1 byte): 7 bytes.
  const std::size_t length = text.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1);
  std::string bytes;
  std::atomic<bool> valid = true;
  bytes.resize_and_overwrite(length, [&](char* out, std::size_t) {
    advise_large_buffer(out, length);
    // A ciphertext of a hundred megabytes is decoded in pieces of whole groups, each
    // into its own place, on a few threads.
    const std::size_t pieces = std::max<std::size_t>(1, text.size() / kPieceChars);
    const std::size_t groups_per_piece = text.size() / 4 / pieces;
    for_each_item(
        pieces,
        [&]() -> ItemWork {
          return [&](std::size_t piece) {
            const std::size_t from = piece * groups_per_piece * 4;
            // The last piece also takes the groups left over by the division and the tail; the
            // others end on a group boundary, which keeps from / 4 * 3 exact.
            const std::size_t to = piece + 1 == pieces ? text.size() : from + groups_per_piece * 4;
            if (!base64url_decode_into(text.substr(from, to - from), out + from / 4 * 3)) valid = false;
          };
        },
        /*per_thread=*/2);
    return length;
  });
  if (!valid) return std::nullopt;
  return bytes;
}

}  // namespace vellumry::vault
