#pragma once
// One HTTPS request over libcurl, for the device link and the update feed. Only https is
// spoken, redirects are answered rather than followed, and servers are checked against
// the roots the caller hands in (the compiled-in set), never the system's.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace vellumry::net {

// The largest piece a body sink is ever handed.
inline constexpr std::size_t kMaxPiece = std::size_t{64} * 1024;

// What came back before the body: the final status line and the headers callers read.
struct ResponseHead {
  int status = 0;
  std::optional<std::uint64_t> content_length;  // absent when missing or malformed
  std::string content_type;
  std::string location;
};

struct Response {
  ResponseHead head;
  std::string body;  // empty when the body went to a sink
};

enum class FailureKind {
  Unreachable,    // no answer: name resolution, connection, or the connection broke off
  TimedOut,       // a connect, whole-request or low-speed limit ran out
  TooLarge,       // the body (or its announced length) is over the cap
  RefusedScheme,  // not an https address, or not an address at all
  Certificate,    // the server's certificate is not trusted: unknown issuer, another name, expired
  Tls,            // the TLS handshake failed for another reason
  Cancelled,      // the cancel check asked to stop
  Stopped,        // the head check or the body sink answered an error (its text is the message)
};

struct Failure {
  FailureKind kind;
  std::string message;    // a sentence for the user; callers may put their own in its place
  bool got_head = false;  // a status line had arrived before the failure
};

template <typename T>
using HttpResult = std::expected<T, Failure>;

// Called once the final head has arrived; an error stops the transfer (kind Stopped).
using HeadCheck = std::function<Status(const ResponseHead&)>;
// Receives the body in order, in pieces of at most kMaxPiece bytes; an error stops the transfer.
using BodySink = std::function<Status(std::span<const char>)>;
// Bytes of the body received so far and the announced total, called now and then.
using ProgressFn = std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;
// Answers true to end the transfer (kind Cancelled); asked about every 100 ms, also while
// nothing arrives, so a transfer ends within about that of a cancellation.
using CancelCheck = std::function<bool()>;

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;              // sent when not empty, or always for POST and PUT
  std::string_view trust_roots;  // PEM bundle; the only roots the server is checked against

  std::chrono::milliseconds connect_timeout{20'000};
  std::chrono::milliseconds total_timeout{20'000};  // the whole exchange, body included
  // Ends the transfer when fewer than low_speed_bytes arrive per second for low_speed_time;
  // off when either is zero.
  std::uint32_t low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};

  std::uint64_t max_body = std::uint64_t{16} * 1024;  // more bytes than this fail with TooLarge
  // An answer with a status of 400 or above ends at its head: an empty body, never read,
  // so it is neither capped nor handed to the sink.
  bool drop_error_bodies = false;

  HeadCheck on_head;
  BodySink sink;  // when set the body streams here instead of into Response::body
  ProgressFn on_progress;
  CancelCheck cancelled;
};

// Sets up the HTTP library for the process; safe to call from any thread, any number of
// times. Every request calls it, so calling it early (before threads start) is optional.
Status init_http();

// Sends one request with a fresh connection and answers the response or a failure.
// Every status, 3xx and error statuses included, is a response.
HttpResult<Response> http_request(const Request& request);

}  // namespace vellumry::net
