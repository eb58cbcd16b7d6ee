/*
 * Formats 16 bytes as UUID text and checks text for that shape; the check ignores the version and
 * variant digits.
 */
#include "common/uuid_text.hpp"

#include "common/hex_digit.hpp"

namespace vellumry {

std::string format_uuid_v4(std::array<unsigned char, 16> random) {
  // The low four bits stay random: 0xAB becomes 0x4B.
  random[6] = static_cast<unsigned char>((random[6] & 0x0f) | 0x40);
  // The top two bits become 10, so this digit is 8, 9, a or b.
  random[8] = static_cast<unsigned char>((random[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < random.size(); ++i) {
    // These are byte indexes: four bytes make eight digits, so the first hyphen lands at 8.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[random[i] >> 4]);
    text.push_back(kHex[random[i] & 0x0f]);
  }
  return text;
}

bool is_uuid_text(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !is_hex_digit(text[i])) return false;
  }
  return true;
}

}  // namespace vellumry
