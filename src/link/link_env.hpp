#pragma once
// What the device-link operations need from the world: one POST to the account service,
// the clocks, a sleep, the browser and a background thread. The program passes the real
// ones; tests pass a fake service and a virtual clock.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "common/json.hpp"
#include "common/url.hpp"

namespace vellumry::link {

// Bodies larger than this are not read.
inline constexpr std::size_t kLinkBodyCap = 16384;

// Unreachable: no answer at all; Untrusted: the service's certificate is not trusted;
// Unreadable: an answer whose body could not be read or ran past kLinkBodyCap; Cancelled:
// the caller's cancel check ended the request.
enum class LinkFailure { Unreachable, Untrusted, Unreadable, Cancelled };

struct LinkResponse {
  int status = 0;
  Json body;  // null when empty or not JSON
};

// What the transport answers: the status and the raw body, or a failure.
struct RawLinkAnswer {
  int status = 0;
  std::string body;
};
// Answers true once the request is no longer wanted; the transport then ends it within
// about 100 ms, whatever the service is doing. Empty: never.
using LinkCancelCheck = std::function<bool()>;
using LinkPost = std::function<std::expected<RawLinkAnswer, LinkFailure>(
    const std::string& url, const std::string& json, const LinkCancelCheck& cancelled)>;

struct LinkEnv {
  LinkPost post;
  std::function<std::uint64_t()> now_ms;  // wall clock, ms since the epoch, 0 before it
  std::function<std::chrono::steady_clock::time_point()> steady_now;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<void(const Url&)> open_url;
  // Runs the task on a thread nobody waits for.
  std::function<void(std::function<void()>)> detach;
};

// The system clocks, a real sleep and a detached std::thread; `post` and `open_url` are
// the caller's.
LinkEnv system_link_env(LinkPost post, std::function<void(const Url&)> open_url);

}  // namespace vellumry::link
