/*
 * Checks a version text by cutting off the optional development suffix and then walking three
 * dot-separated numbers.
 */
#include "installed/release_version.hpp"

#include <cstdint>

namespace vellumry::installed {
namespace {

bool is_number(std::string_view text) {
  // Ten digits at most keep the sum well inside 64 bits, so the range test below sees the true
  // value. "0" passes, "01" does not.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 2147483647u;
}

}  // namespace

bool is_release_version(std::string_view text) {
  if (text.size() > 64) return false;
  std::string_view core = text;
  if (auto dev = text.find("-dev."); dev != std::string_view::npos) {
    if (!is_number(text.substr(dev + 5))) return false;
    core = text.substr(0, dev);
  }
  for (int part = 0; part < 3; ++part) {
    auto dot = core.find('.');
    if ((part < 2) != (dot != std::string_view::npos)) return false;
    if (!is_number(core.substr(0, dot))) return false;
    core = part < 2 ? core.substr(dot + 1) : std::string_view{};
  }
  return true;
}

}  // namespace vellumry::installed
