/*
 * Splits an absolute URL into scheme, host, port, path, query and fragment, then rebuilds `href`
 * from those parts. The text is consumed from the outside in: scheme first, then fragment and
 * query from the end, then the authority, and what remains is the path. The schemes listed as
 * special get stricter host checks and have backslashes read as slashes. An empty optional is the
 * answer to text that does not parse.
 */
#include "common/url.hpp"

#include <algorithm>
#include <cctype>

namespace vellumry {
namespace {

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool forbidden_host_char(char c) {
  static constexpr std::string_view kForbidden = " #%/:<>?@[\\]^|";
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || kForbidden.find(c) != std::string_view::npos;
}

}  // namespace

// `href` ends with the fragment, its '#' included, so cutting that many characters leaves the rest
// whole.
std::string Url::without_fragment() const { return href.substr(0, href.size() - fragment.size()); }

std::string Url::origin() const {
  // Schemes without a default port, `file` among them, have the origin "null".
  if (!default_port(scheme) || !host || host->empty()) return "null";
  return scheme + "://" + *host + (port ? ":" + std::to_string(*port) : "");
}

std::optional<Url> parse_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces are stripped; tabs and newlines removed.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string text;
  for (char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);
  }

  Url url;
  std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return std::nullopt;
  }
  // The first character is already known to be a letter, so the check starts at the second.
  for (std::size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  url.scheme = lower(std::string_view(text).substr(0, colon));
  std::string_view rest = std::string_view(text).substr(colon + 1);
  const bool special = is_special(url.scheme);

  // Fragment and query split off first; they never affect the origin.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    // The fragment goes first so that a '?' inside it is not taken for a query: "a?x#b?c" gives
    // the query "?x" and the fragment "#b?c".
    url.fragment = std::string(rest.substr(hash));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question));
    rest = rest.substr(0, question);
  }

  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  bool has_authority = false;
  if (special && url.scheme != "file") {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    has_authority = true;
  } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
    has_authority = true;
  }

  if (has_authority) {
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    std::string_view authority = rest.substr(0, end);
    rest = rest.substr(end);
    // Everything up to the last '@' is user information; it is dropped and does not reach `href`.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    std::string_view host = authority;
    std::optional<std::string_view> port_text;
    std::size_t bracket = authority.rfind(']');
    std::size_t port_colon = authority.rfind(':');
    // A colon inside brackets belongs to an IPv6 address. In "[::1]:8080" the last colon follows
    // the bracket, so it starts the port; in "[::1]" it does not.
    if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
      host = authority.substr(0, port_colon);
      port_text = authority.substr(port_colon + 1);
    }
    if (port_text && !port_text->empty()) {
      unsigned long value = 0;
      for (char c : *port_text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Checked after each digit, so a long run of digits is refused before the value can
        // overflow.
        if (value > 65535) return std::nullopt;
      }
      // A default port is left out: 443 under https leaves `port` empty, while 8443 is kept. A
      // scheme with no default keeps any number.
      if (value != default_port(url.scheme)) url.port = static_cast<std::uint16_t>(value);
    }
    if (special) {
      if (host.empty() && url.scheme != "file") return std::nullopt;
      // A bracketed host skips the character check, since brackets and colons are themselves on
      // the forbidden list.
      bool ipv6 = host.size() >= 2 && host.front() == '[' && host.back() == ']';
      if (!ipv6 && std::ranges::any_of(host, forbidden_host_char)) return std::nullopt;
      url.host = lower(host);
    } else {
      // Outside the special schemes the host keeps its case.
      url.host = std::string(host);
    }
  }

  url.path = std::string(rest);
  if (special) {
    std::ranges::replace(url.path, '\\', '/');
    if (url.path.empty()) url.path = "/";
  }

  // Built from the parsed parts, `href` shows the lowered scheme and omits a default port. The
  // fragment must stay last, as without_fragment() cuts it from the end.
  url.href = url.scheme + ":";
  if (url.host) {
    url.href += "//" + *url.host;
    if (url.port) url.href += ":" + std::to_string(*url.port);
  }
  url.href += url.path + url.query + url.fragment;
  return url;
}

}  // namespace vellumry
