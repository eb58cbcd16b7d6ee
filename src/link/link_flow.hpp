#pragma once
// The device-link operations behind link_start, link_wait, link_reopen and link_cancel,
// once the caller check has passed.
#include <memory>
#include <string>

#include "common/guarded.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "link/link_env.hpp"
#include "link/link_state.hpp"

namespace vellumry::link {

inline constexpr const char* kStartAgain = "Start signing in again.";
inline constexpr const char* kCancelled = "Sign-in was cancelled.";
inline constexpr const char* kExpired = "This sign-in request expired. Start again.";
inline constexpr const char* kExpiredOrUsed = "This sign-in request expired or was already used. Start again.";
inline constexpr const char* kTooMany =
    "Too many sign-in attempts from this network. Wait a few minutes and try again.";
inline constexpr const char* kUnavailable =
    "The sign-in service is unavailable right now. You can still paste a connection kit.";
inline constexpr const char* kBadPageUrl = "The sign-in page address is invalid.";
inline constexpr const char* kOtherServer =
    "The approved vault syncs with a different server. Paste its connection kit instead.";
inline constexpr std::uint64_t kMaxLinkLifetimeMs = 600000;

// Everything an operation reaches: the state's lock, the account service origin and the
// world. Shared, so a detached cancellation keeps what it uses alive.
struct LinkContext {
  Guarded<LinkState>& state;
  std::string origin;
  std::shared_ptr<const LinkEnv> env;
};

// POST {"id"} to origin + "/api/device-links" + suffix.
std::expected<LinkResponse, LinkFailure> device_link_request(const LinkEnv& env, const std::string& origin,
                                                             const std::string& suffix, const std::string& id);

// The kit unchanged when its endpoint's origin is `origin` byte for byte.
Result<std::string> check_connection_kit_endpoint(const std::string& origin, std::string kit);

void cancel_pending_link(const LinkContext& link);
Result<Json> start_link(const LinkContext& link);
Result<std::string> wait_for_link(const LinkContext& link);
Status reopen_link(const LinkContext& link);

}  // namespace vellumry::link
