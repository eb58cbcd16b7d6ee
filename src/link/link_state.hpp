#pragma once
// The one pending browser sign-in and the counter that tells a waiting poll it was
// superseded. One lock (the application state's `link` member) guards all of it.
#include <cstdint>
#include <optional>

#include "common/url.hpp"
#include "link/link_session.hpp"

namespace vellumry::link {

struct PendingLink {
  LinkSession session;
  Url page;
};

struct LinkState {
  std::optional<PendingLink> pending;
  std::uint64_t deadline_ms = 0;  // wall clock; meaningful only while a sign-in is pending
  std::uint64_t generation = 0;   // the counter when the pending sign-in was stored
  std::uint64_t counter = 0;      // moves on every cancellation and every store
};

}  // namespace vellumry::link
