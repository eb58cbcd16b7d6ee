#include "update/feed/http_fetch.hpp"

#include <chrono>

#include "net/http_client.hpp"

namespace vellumry::update {

std::string stalled_download_text(std::chrono::seconds stall) {
  return "The update download stopped: nothing arrived for " + std::to_string(stall.count()) +
         (stall.count() == 1 ? " second" : " seconds") + ". Check your connection and try again.";
}

Fetch make_http_fetch(std::string_view trust_roots, FetchLimits limits) {
  return [trust_roots, limits](const std::string& url, const FetchSink& sink) -> Status {
    const bool small = url.ends_with(".json") || url.ends_with(".sig");
    net::Request request;
    request.url = url;
    request.headers = {{"Cache-Control", "no-store"}};
    request.trust_roots = trust_roots;
    request.connect_timeout = limits.connect;
    request.total_timeout = small ? limits.small_total : limits.large_total;
    // The sinks hold the caps (the feed's and the signed sizes); the client's own stays out of the way.
    request.max_body = std::uint64_t{1} << 40;
    request.drop_error_bodies = true;
    // A server that stops sending would otherwise hold the service (and its lock) for
    // the whole limit: the transfer ends once `stall` passes without a byte.
    auto last_byte = std::chrono::steady_clock::now();
    request.cancelled = [&] { return std::chrono::steady_clock::now() - last_byte >= limits.stall; };
    bool head_delivered = false;
    auto deliver_head = [&](const net::ResponseHead& head) -> Status {
      head_delivered = true;
      last_byte = std::chrono::steady_clock::now();
      FetchHead fetched{static_cast<std::uint16_t>(head.status),
                        head.status >= 400 ? std::nullopt : head.content_length};
      return sink.head(fetched);
    };
    request.on_head = deliver_head;
    request.sink = [&](std::span<const char> piece) -> Status {
      last_byte = std::chrono::steady_clock::now();
      return sink.piece(std::string_view(piece.data(), piece.size()));
    };
    auto answer = net::http_request(request);
    // An error status ends at its head without the head check: the sink still hears it.
    if (answer) return head_delivered ? Status{} : deliver_head(answer->head);
    const auto& failure = answer.error();
    if (failure.kind == net::FailureKind::Stopped) return fail(failure.message);
    if (!failure.got_head) return fail(ErrorKind::unreachable, kUnreachable);
    if (failure.kind == net::FailureKind::Cancelled) {
      return fail(ErrorKind::unreachable, stalled_download_text(limits.stall));
    }
    return fail(failure.kind == net::FailureKind::TooLarge ? ErrorKind::too_large : ErrorKind::unreachable,
                failure.message);
  };
}

}  // namespace vellumry::update
