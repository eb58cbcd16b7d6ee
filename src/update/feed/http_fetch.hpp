#pragma once
// The update service's fetch over the shared HTTPS client.
#include <chrono>
#include <string>
#include <string_view>

#include "update/feed/fetch.hpp"

namespace vellumry::update {

// GET with "Cache-Control: no-store", 20 s to connect, the whole request within 20 s for
// ".json" and ".sig" addresses and 600 s otherwise, given up once 20 s pass without a
// byte, no redirect followed, servers checked against `trust_roots` only.
struct FetchLimits {
  std::chrono::milliseconds connect{20'000};
  std::chrono::milliseconds small_total{20'000};  // ".json" and ".sig" addresses
  std::chrono::milliseconds large_total{600'000};
  std::chrono::seconds stall{20};  // without a byte arriving
};

// The sentence of a download given up after `stall` without a byte.
std::string stalled_download_text(std::chrono::seconds stall);
Fetch make_http_fetch(std::string_view trust_roots, FetchLimits limits = {});

}  // namespace vellumry::update
