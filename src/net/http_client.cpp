/*
 * Carries out a single HTTPS exchange through a fresh libcurl easy handle and turns the outcome
 * into a Response or a Failure. http_request checks the address, builds the header list, sets the
 * options and then blocks in perform, while libcurl calls the header, body and progress callbacks
 * with one shared Transfer. A callback that ends the exchange leaves its reason in that Transfer
 * and returns a value libcurl takes as an abort. The Transfer therefore has to be read before the
 * CURLcode, which shows only that something stopped.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "common/release_with.hpp"
#include "common/url.hpp"
#include "net/response_head.hpp"

namespace vellumry::net {
namespace {

using EasyPtr = std::unique_ptr<CURL, ReleaseWith<curl_easy_cleanup>>;
using ListPtr = std::unique_ptr<curl_slist, ReleaseWith<curl_slist_free_all>>;
using MultiPtr = std::unique_ptr<CURLM, ReleaseWith<curl_multi_cleanup>>;

// The state of one transfer, shared with libcurl's callbacks.
struct Transfer {
  const Request& request;
  std::string host;
  HeadParser head;
  // Counts body bytes as libcurl offers them, whether they go to the sink or to body, and includes
  // the piece that crosses the cap.
  std::uint64_t received = 0;
  std::uint64_t reported = 0;
  std::string body;
  std::optional<Failure> stop;  // why a callback of ours ended the transfer
  bool ended_at_head = false;   // an error status whose body is not wanted

  // The Failure stored here outranks the CURLcode in http_request. Header and body callbacks pass
  // the zero on to libcurl; cancel_if_asked drops it, as its callers have their own way to stop.
  std::size_t halt(FailureKind kind, std::string message) {
    stop = Failure{kind, std::move(message), head.complete()};
    return 0;  // any count but the one offered makes libcurl abort
  }
};

std::string too_large(const std::string& host) { return "The answer from " + host + " is larger than expected."; }

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Ordinary lines, interim heads and trailers end here; the checks below run at the blank line
  // that closes the final head.
  if (!transfer.head.feed(std::string_view(data, length))) return length;
  // The final head is complete: refuse an announced body over the cap before it arrives.
  const ResponseHead& head = transfer.head.value();
  // Tested before the cap and on_head, so a 404 that announces a huge body is still a response,
  // and on_head is not asked about it. stop stays empty, which is how http_request tells this
  // abort from a failure.
  if (transfer.request.drop_error_bodies && head.status >= 400) {
    transfer.ended_at_head = true;
    return 0;
  }
  // An answer to HEAD may announce the length of a body that is not sent, so the cap must not
  // apply to it.
  const bool has_body = transfer.request.method != "HEAD";
  // A length equal to the cap passes: with the default of 16384, 16384 goes on and 16385 is
  // refused. An absent length passes too and is left to the count in on_body.
  if (has_body && head.content_length && *head.content_length > transfer.request.max_body) {
    return transfer.halt(FailureKind::TooLarge, too_large(transfer.host));
  }
  if (transfer.request.on_head) {
    if (auto checked = transfer.request.on_head(head); !checked) {
      return transfer.halt(FailureKind::Stopped, checked.error());
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // Added before the test, so a piece that crosses the cap is neither stored nor handed on. With a
  // cap of 16384 and 16000 bytes received, a piece of 500 makes 16500 and ends the transfer.
  transfer.received += length;
  if (transfer.received > transfer.request.max_body)
    return transfer.halt(FailureKind::TooLarge, too_large(transfer.host));
  if (!transfer.request.sink) {
    transfer.body.append(data, length);
    return length;
  }
  // Cuts what libcurl offers to the size promised to sinks: 150000 bytes would go out as 65536,
  // 65536 and 18928.
  for (std::size_t at = 0; at < length; at += kMaxPiece) {
    const std::size_t piece = std::min(kMaxPiece, length - at);
    if (auto taken = transfer.request.sink(std::span<const char>(data + at, piece)); !taken) {
      return transfer.halt(FailureKind::Stopped, taken.error());
    }
  }
  return length;
}

bool cancel_if_asked(Transfer& transfer) {
  // A reason already recorded is kept: a cancellation that comes later must not replace it.
  if (transfer.stop || !transfer.request.cancelled || !transfer.request.cancelled()) return false;
  transfer.halt(FailureKind::Cancelled, "The transfer was cancelled.");
  return true;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (cancel_if_asked(transfer)) return 1;
  // libcurl also calls this while nothing arrives; comparing the two counts keeps such calls from
  // the caller.
  if (transfer.request.on_progress && transfer.received != transfer.reported) {
    transfer.reported = transfer.received;
    transfer.request.on_progress(transfer.received, transfer.head.value().content_length);
  }
  return 0;
}

// Reached only when no callback of ours ended the transfer. got_head also chooses the default
// wording: broken off after a head, not reached without one.
Failure failure_for(CURLcode code, const std::string& host, bool got_head) {
  switch (code) {
    // http_request has already refused other schemes; this covers addresses that libcurl itself
    // rejects.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return {FailureKind::RefusedScheme, "Only secure (https) addresses can be contacted.", got_head};
    case CURLE_OPERATION_TIMEDOUT: return {FailureKind::TimedOut, host + " did not answer in time.", got_head};
    case CURLE_FILESIZE_EXCEEDED: return {FailureKind::TooLarge, too_large(host), got_head};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return {FailureKind::Certificate, "The certificate of " + host + " is not trusted.", got_head};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
      return {FailureKind::Tls, "A secure connection to " + host + " could not be made.", got_head};
    default:
      if (got_head) {
        return {FailureKind::Unreachable, "The connection to " + host + " broke off before the answer was complete.",
                true};
      }
      return {FailureKind::Unreachable, "Vellumry could not reach " + host + ".", false};
  }
}

// Options that every request shares; any that libcurl refuses leaves the request unsent.
bool set_common_options(CURL* curl, const Request& request, Transfer& transfer, curl_slist* headers) {
  // CURL_BLOB_COPY makes libcurl take its own copy, so this local struct may go away when the
  // function returns.
  curl_blob roots{const_cast<char*>(request.trust_roots.data()), request.trust_roots.size(), CURL_BLOB_COPY};
  // libcurl reads a timeout of 0 as its own default, which for the whole transfer means no limit.
  // Zero and negative durations therefore become 1 ms.
  const auto ms = [](auto duration) { return static_cast<long>(std::max<long long>(1, duration.count())); };
  bool ok = true;
  // Once one option is refused, ok stays false and the remaining calls are skipped.
  auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(curl, option, value) == CURLE_OK; };
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Only the roots handed in: no bundle file and no folder from the system.
  set(CURLOPT_CAINFO, static_cast<char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<char*>(nullptr));
  if (!request.trust_roots.empty()) set(CURLOPT_CAINFO_BLOB, &roots);
  set(CURLOPT_CONNECTTIMEOUT_MS, ms(request.connect_timeout));
  set(CURLOPT_TIMEOUT_MS, ms(request.total_timeout));
  if (request.low_speed_bytes > 0 && request.low_speed_time.count() > 0) {
    set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.low_speed_bytes));
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_time.count()));
  }
  set(CURLOPT_BUFFERSIZE, static_cast<long>(kMaxPiece));
  set(CURLOPT_USERAGENT, "Vellumry");
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HTTPHEADER, headers);
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, on_progress);
  set(CURLOPT_XFERINFODATA, &transfer);

  // POSTFIELDS alone makes a POST; other methods keep that way of sending a body and only swap the
  // verb. An empty PUT thus still sends a length of 0, while a GET without a body skips this
  // branch. libcurl does not copy POSTFIELDS, so request.body must stay unchanged until perform
  // returns.
  if (request.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || !request.body.empty()) {
    if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    set(CURLOPT_POSTFIELDS, request.body.data());
  }
  return ok;
}

// Runs the transfer to its end. libcurl's own loop looks at the cancel check only about once
// a second while nothing arrives; this one wakes every kCancelStep to ask it.
CURLcode perform(CURL* curl, Transfer& transfer) {
  if (!transfer.request.cancelled) return curl_easy_perform(curl);
  constexpr int kCancelStep = 100;  // ms
  MultiPtr multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode code = CURLE_OK;
  for (int running = 1; running > 0;) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      code = CURLE_SEND_ERROR;
      break;
    }
    // Leaves before the poll, which would otherwise wait up to a full step with nothing left to
    // do.
    if (running == 0) break;
    if (cancel_if_asked(transfer)) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // The step is an upper bound: the poll returns sooner when a socket is ready or a timer of
    // libcurl's is due.
    if (curl_multi_poll(multi.get(), nullptr, 0, kCancelStep, nullptr) != CURLM_OK) {
      code = CURLE_RECV_ERROR;
      break;
    }
  }
  int queued = 0;
  // curl_multi_perform reports only trouble with the loop itself; the result of the transfer comes
  // in this message. It has to be read before the handle is removed, because removal discards it.
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) code = message->data.result;
  }
  // Detaches the handle before MultiPtr cleans up and leaves it usable for the curl_easy_getinfo
  // call in http_request.
  curl_multi_remove_handle(multi.get(), curl);
  return code;
}

}  // namespace

Status init_http() {
  // The outcome of the first call is kept for the life of the process: a failed start is reported
  // to each later caller and not tried again.
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code != CURLE_OK) return fail("The network library could not start: " + std::string(curl_easy_strerror(code)));
  return {};
}

HttpResult<Response> http_request(const Request& request) {
  const auto url = parse_url(request.url);
  if (!url || url->scheme != "https" || !url->host || url->host->empty()) {
    return std::unexpected(Failure{FailureKind::RefusedScheme, "Only secure (https) addresses can be contacted."});
  }
  const std::string host = *url->host;
  if (auto ready = init_http(); !ready) return std::unexpected(Failure{FailureKind::Unreachable, ready.error()});

  EasyPtr curl(curl_easy_init());
  ListPtr headers;
  auto add_header = [&](const std::string& line) {
    // On success the result heads the whole list, old entries included, so the old pointer is
    // released before reset; otherwise reset would free entries still in use. On failure the old
    // list is untouched and still owned.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) return false;
    (void)headers.release();
    headers.reset(grown);
    return true;
  };
  bool built = curl != nullptr;
  for (const auto& [name, value] : request.headers) built = built && add_header(name + ": " + value);
  // A body goes out at once rather than after a round trip for "100 Continue".
  built = built && add_header("Expect:");

  // libcurl holds a pointer to this object and to the header list, so both must stay in place
  // until perform returns.
  Transfer transfer{request, host};
  if (!built || !set_common_options(curl.get(), request, transfer, headers.get())) {
    return std::unexpected(Failure{FailureKind::Unreachable, "Vellumry could not prepare a request to " + host + "."});
  }

  const CURLcode code = perform(curl.get(), transfer);
  // The order matters: an abort by a callback also surfaces as an error code, which failure_for
  // would report as a broken connection. The recorded reason comes first, then the wanted stop at
  // the head, and only then libcurl's own verdict.
  if (transfer.stop) return std::unexpected(std::move(*transfer.stop));
  if (transfer.ended_at_head) return Response{transfer.head.value(), {}};
  if (code != CURLE_OK) return std::unexpected(failure_for(code, host, transfer.head.complete()));

  Response response;
  response.head = transfer.head.value();
  // libcurl may report success without our parser having seen a complete final head; the status
  // then comes from libcurl's own reading.
  if (!transfer.head.complete()) {
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    response.head.status = static_cast<int>(status);
  }
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace vellumry::net
