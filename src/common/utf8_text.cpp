/*
 * Walks UTF-8 text to check, repair, measure or lower-case it. The checker and the lenient decoder
 * both step by the size of what utf8_sequence_at returns, which is never zero, so their loops
 * always advance; the two length helpers go by byte values alone and validate nothing.
 */
#include "common/utf8_text.hpp"

namespace vellumry {
bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    long n = utf8_sequence_at(bytes, i);
    if (n < 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    long n = utf8_sequence_at(bytes, i);
    if (n > 0) {
      text.append(bytes.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      // One replacement for the whole bad prefix: E2 82 followed by "A" gives -2, so one U+FFFD,
      // then "A".
      text.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return text;
}

std::size_t utf16_units(std::string_view utf8) {
  std::size_t units = 0;
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 || (b >= 0xC0 && b <= 0xEF)) {
      units += 1;
    } else if (b >= 0xF0) {
      units += 2;
    }
  }
  return units;
}

std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  // Bytes from 0xF8 up also get here and count as stray.
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

}  // namespace vellumry
