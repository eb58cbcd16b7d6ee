/*
 * Turns the header lines of an answer, fed one at a time, into a ResponseHead. A status line
 * resets the parser, field lines fill it in, and the blank line after a final status completes it.
 * From then on lines are ignored as trailers unless a new status line starts over.
 */
#include "net/response_head.hpp"

#include <algorithm>
#include <charconv>

namespace vellumry::net {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Folds only ASCII letters, so the result does not depend on the locale.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  // from_chars takes no plus sign, so it is removed first: "+42" gives 42, while "+" and "++1"
  // give nothing.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still be too large: 18446744073709551616 is one past the 64-bit range and
  // gives nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool HeadParser::feed(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    // A new status line starts a new head (after "100 Continue", for example).
    head_ = ResponseHead{};
    complete_ = false;
    auto space = line.find(' ');
    if (space != std::string_view::npos) {
      auto rest = trim(line.substr(space + 1));
      int status = 0;
      auto [end, error] = std::from_chars(rest.data(), rest.data() + std::min<std::size_t>(3, rest.size()), status);
      // Needs three digits: "HTTP/1.1 200 OK" gives 200, while "HTTP/1.1 20" leaves the status at
      // 0, and such a head is never completed.
      if (error == std::errc() && end == rest.data() + 3) head_.status = status;
    }
    return false;
  }
  if (trim(line).empty()) {
    // The blank line after a 103 does not complete anything, as the final status line is still to
    // come. Once complete, a blank line after trailers does not report completion again.
    if (complete_ || head_.status == 0 || (head_.status >= 100 && head_.status < 200)) return false;
    complete_ = true;
    return true;
  }
  if (complete_) return false;  // trailers
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  auto name = trim(line.substr(0, colon));
  auto value = trim(line.substr(colon + 1));
  if (same_name(name, "content-length")) {
    head_.content_length = parse_content_length(value);
  } else if (same_name(name, "content-type")) {
    head_.content_type = std::string(value);
  } else if (same_name(name, "location")) {
    head_.location = std::string(value);
  }
  return false;
}

}  // namespace vellumry::net
