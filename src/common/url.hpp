#pragma once
// A small parser for absolute URLs, following the WHATWG rules where the program's
// decisions depend on them: the scheme and the host of special schemes are lower-cased,
// a scheme's default port is dropped, and anything malformed does not parse.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumry {

struct Url {
  std::string scheme;                 // lower case, without ':'
  std::optional<std::string> host;    // absent for URLs without an authority
  std::optional<std::uint16_t> port;  // absent when none or the scheme's default
  std::string path;
  std::string query;     // with its leading '?', or empty
  std::string fragment;  // with its leading '#', or empty
  std::string href;      // the serialised form

  std::string without_fragment() const;
  // The serialised origin: scheme "://" host [":" port] for the network schemes, and
  // "null" for every other URL (file: among them), which equals no real origin.
  std::string origin() const;
};

std::optional<Url> parse_url(std::string_view text);

}  // namespace vellumry
