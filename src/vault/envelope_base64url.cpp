#include "vault/envelope_base64url.hpp"

#include "keystore/base64.hpp"

namespace vellumry::vault {
namespace {

constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int url_value(char c) {
  const std::size_t at = kUrlAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string base64url_encode(std::string_view bytes) {
  std::string text = keystore::base64_encode(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  if (text.empty() || text.size() % 4 == 1) return std::nullopt;
  // Translate to the standard alphabet with padding and clear the bits that carry no
  // data, which the strict standard decoder would refuse.
  std::string standard;
  standard.reserve(text.size() + 2);
  for (char c : text) {
    const int value = url_value(c);
    if (value < 0) return std::nullopt;
    standard.push_back(value == 62 ? '+' : value == 63 ? '/' : c);
  }
  const std::size_t rest = text.size() % 4;
  if (rest != 0) {
    const int unused_bits = rest == 2 ? 4 : 2;
    const int last = url_value(text.back()) & ~((1 << unused_bits) - 1);
    standard.back() = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[last];
    standard.append(4 - rest, '=');
  }
  return keystore::base64_decode(standard);
}

}  // namespace vellumry::vault
