#pragma once
// UTF-8 text as the notebook files hold it.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellumry {

// The UTF-8 sequence at s[i]: its length when it is valid (1 for ASCII), or else minus
// the length of its maximal valid prefix (at least 1), which is where a lenient decoder
// resumes. Overlong forms, surrogates and code points above U+10FFFF are invalid. Inline:
// the JSON scanner and writer call it for every non-ASCII character.
inline long utf8_sequence_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return -1;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return -static_cast<long>(k);
    const unsigned char c = byte(i + k);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return -static_cast<long>(k);
  }
  return static_cast<long>(need + 1);
}

bool is_valid_utf8(std::string_view bytes);

// Decodes leniently: every invalid sequence (its maximal valid prefix) becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// UTF-16 code units of UTF-8 text counted from its bytes: ASCII and lead bytes below
// 0xF0 count 1, lead bytes from 0xF0 count 2, continuation bytes 0.
std::size_t utf16_units(std::string_view utf8);

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t utf8_sequence_length(unsigned char lead);

// A-Z lowered; every other byte unchanged.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);

}  // namespace vellumry
