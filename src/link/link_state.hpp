#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace vellumry::link {

// The pending device-link sign-in; start-up builds it empty.
struct PendingLink {
  std::string id;
  std::string page_url;
  std::int64_t deadline_ms = 0;
  std::uint64_t generation = 0;
};

struct LinkState {
  std::optional<PendingLink> pending;
  std::uint64_t generation = 0;
};

}  // namespace vellumry::link
