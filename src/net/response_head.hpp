#pragma once
// Reads the header lines of an answer into a ResponseHead. Interim heads (1xx) are
// skipped, so only the final one counts.
#include <cstdint>
#include <optional>
#include <string_view>

#include "net/http_client.hpp"

namespace vellumry::net {

class HeadParser {
 public:
  // Takes one header line, CRLF included; answers true when it completed the final head.
  bool feed(std::string_view line);
  bool complete() const { return complete_; }
  const ResponseHead& value() const { return head_; }

 private:
  ResponseHead head_;
  bool complete_ = false;
};

// An unsigned decimal: one optional leading "+", digits only, no 64-bit overflow.
std::optional<std::uint64_t> parse_content_length(std::string_view text);

}  // namespace vellumry::net
