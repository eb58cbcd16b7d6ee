#pragma once
// How the update service reaches the feed: one GET per address, its answer handed to a
// sink piece by piece, so that an asset streams to disk and memory stays flat.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::update {

inline constexpr const char* kUnreachable = "The update server could not be reached.";

struct FetchHead {
  std::uint16_t status = 0;
  std::optional<std::uint64_t> length;  // the announced content length, when well formed
};

// `head` is called once before any piece; `piece` with each piece of the body (at most
// 64 KiB). An answer of 400 or above carries no length and no body. An error from
// either stops the transfer and becomes the fetch's answer.
struct FetchSink {
  std::function<Status(const FetchHead&)> head;
  std::function<Status(std::string_view)> piece;
};

// Answers once the body ended: nothing, kUnreachable when no answer arrived, the sink's
// error when it stopped the transfer, or the client's text when the body broke off; a
// failure of the network (no answer, or one that broke off or stalled) is of kind unreachable.
using Fetch = std::function<Status(const std::string& url, const FetchSink& sink)>;

// The whole body of a 2xx answer of at most `cap` bytes: "Update download was refused."
// for another status (of kind not_found for a 404) or a longer announced length, "Update
// response is too large." when more arrives.
Result<std::string> read_update_body(const Fetch& fetch, const std::string& url, std::uint64_t cap);

}  // namespace vellumry::update
