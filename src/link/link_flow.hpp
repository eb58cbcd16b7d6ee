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
inline constexpr const char* kServiceUnreadable =
    "The sign-in service's answer could not be read. Try again, or paste a connection kit.";
inline constexpr std::uint64_t kMaxLinkLifetimeMs = 600000;

// Everything an operation reaches: the state's lock, the account service origin and the
// world. Shared, so a detached cancellation keeps what it uses alive.
struct LinkContext {
  Guarded<LinkState>& state;
  std::string origin;
  std::shared_ptr<const LinkEnv> env;
};

// POST {"id"} to origin + "/api/device-links" + suffix; `cancelled` ends it early.
std::expected<LinkResponse, LinkFailure> device_link_request(const LinkEnv& env, const std::string& origin,
                                                             const std::string& suffix, const std::string& id,
                                                             const LinkCancelCheck& cancelled = {});

// The sentence for a start request that got no usable answer, naming the service's host.
std::string link_failure_sentence(LinkFailure failure, const std::string& origin);

// The kit unchanged when its endpoint's origin is `origin` byte for byte.
Result<std::string> check_connection_kit_endpoint(const std::string& origin, std::string kit);

void cancel_pending_link(const LinkContext& link);
Result<Json> start_link(const LinkContext& link);
Result<std::string> wait_for_link(const LinkContext& link);
Status reopen_link(const LinkContext& link);

}  // namespace vellumry::link
