#pragma once
// The update service's fetch over the shared HTTPS client.
#include <chrono>
#include <string_view>

#include "update/feed/fetch.hpp"

namespace vellumry::updater {

// GET with "Cache-Control: no-store", 20 s to connect, the whole request within 20 s for
// ".json" and ".sig" addresses and 600 s otherwise, no redirect followed, servers checked
// against `trust_roots` only.
struct FetchLimits {
  std::chrono::milliseconds connect{20'000};
  std::chrono::milliseconds small_total{20'000};  // ".json" and ".sig" addresses
  std::chrono::milliseconds large_total{600'000};
};
Fetch make_http_fetch(std::string_view trust_roots, FetchLimits limits = {});

}  // namespace vellumry::updater
