// The HTTPS client against a Node peer on 127.0.0.1 with the test CA's certificate.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include "net/build_config.hpp"
#include "net/http_client.hpp"
#include "net/response_head.hpp"
#include "support/node_peer.hpp"
#include "support/temp_folder.hpp"

using namespace std::chrono_literals;
using namespace vellumry::net;
using vellumry::test_support::read_text;

namespace {

// Makes the test body, where byte i is i % 251. As 251 is prime, the pattern does not line up with
// power-of-two buffers: after 16384 bytes it stands at 69, not 0, so a lost, repeated or swapped
// piece of that size changes the text.
std::string pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// tests/servers/http-client-peer.mjs with the given certificate ("server" or "foreign-server").
class Peer : public vellumry::test_support::NodePeer {
 public:
  explicit Peer(const char* cert = "server")
      : NodePeer("http-client-peer.mjs", {cert}, VELLUMRY_SOURCE_DIR, VELLUMRY_TEST_TLS_DIR) {}
};

// Builds a request that trusts the test CA and has time limits, so a peer that hangs fails the
// test instead of blocking it. Tests adjust the returned fields before sending. The method is left
// at its default, which the peer records as GET.
Request get(const std::string& url) {
  Request request;
  request.url = url;
  request.trust_roots = build_config().tls_roots_pem;
  request.connect_timeout = 5s;
  request.total_timeout = 10s;
  return request;
}

// GoogleTest builds a new fixture for each test, so each has its own Peer and the requests listed
// by /hits are that test's own. A failed assertion in SetUp keeps the test body from running.
class HttpClient : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peer_->ready()) << "the Node peer did not start"; }
  std::unique_ptr<Peer> peer_ = std::make_unique<Peer>();
};

}  // namespace

TEST_F(HttpClient, SendsMethodHeadersAndBodyAndAnswersStatusHeadersAndBody) {
  Request request = get(peer_->url("/echo"));
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
  request.body = R"({"id":"abc"})";
  auto response = http_request(request);
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->head.status, 200);
  EXPECT_EQ(response->head.content_type, "application/json");
  // The announced length is optional, so this also fails if the header was not parsed at all.
  EXPECT_EQ(response->head.content_length, response->body.size());
  auto echoed = nlohmann::json::parse(response->body);
  EXPECT_EQ(echoed["method"], "POST");
  EXPECT_EQ(echoed["body"], R"({"id":"abc"})");
  // Node gives header names in lower case, hence the lower-case keys for headers sent as
  // "Content-Type" and "Cache-Control".
  EXPECT_EQ(echoed["headers"]["content-type"], "application/json");
  EXPECT_EQ(echoed["headers"]["cache-control"], "no-store");
  EXPECT_FALSE(echoed["headers"].contains("accept-encoding")) << "bodies arrive as sent, never compressed";
}

TEST_F(HttpClient, ErrorStatusesAndRedirectsAreAnswersAndARedirectIsNeverFollowed) {
  // A response with an error status still counts as success for the caller, who has to look at
  // head.status. The error side is for requests that yield no usable answer.
  for (int code : {404, 429, 500}) {
    auto response = http_request(get(peer_->url("/status?code=" + std::to_string(code))));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->head.status, code);
    EXPECT_EQ(response->body, R"({"error":"as asked","padding":""})");
  }
  // Unwanted error bodies are not read, however long: the status is the answer.
  for (int code : {200, 404}) {
    // Here n sets the size of the padding that was empty above. No max_body is set, so 100000
    // bytes exceed the default cap. With status 200 that is a failure even though
    // drop_error_bodies is set; with 404 the body is dropped and the cap does not matter.
    Request request = get(peer_->url("/status?n=100000&code=" + std::to_string(code)));
    request.drop_error_bodies = true;
    auto response = http_request(request);
    if (code == 200) {
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().kind, FailureKind::TooLarge);
    } else {
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->head.status, 404);
      EXPECT_TRUE(response->body.empty());
    }
  }
  auto redirect = http_request(get(peer_->url("/redirect")));
  ASSERT_TRUE(redirect) << redirect.error().message;
  EXPECT_EQ(redirect->head.status, 302);
  // The header value is handed over as sent, still relative and not joined to the request's
  // address.
  EXPECT_EQ(redirect->head.location, "/target");
  auto hits = http_request(get(peer_->url("/hits")));
  ASSERT_TRUE(hits);
  EXPECT_EQ(hits->body.find("/target"), std::string::npos) << hits->body;
  // Shows that the peer does record requests; without this, the missing "/target" above would
  // prove nothing.
  EXPECT_NE(hits->body.find("GET /redirect"), std::string::npos) << hits->body;
}

TEST_F(HttpClient, BodyCapCountsAnnouncedAndReceivedBytes) {
  constexpr std::uint64_t kCap = 16'384;
  struct Case {
    std::string path;
    bool fits;
  };
  // The cap is inclusive: 16384 bytes pass and 16385 fail, both with an announced length and with
  // chunked transfer, where the size is known only by counting.
  const Case cases[] = {
      {"/bytes?n=16384", true},
      {"/bytes?n=16385", false},  // refused on its announced length
      {"/chunked?n=16384", true},
      {"/chunked?n=16385", false},  // no length: refused on the bytes that arrive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Request request = get(peer_->url(c.path));
    request.max_body = kCap;
    auto response = http_request(request);
    if (c.fits) {
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->body, pattern(kCap));
    } else {
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().kind, FailureKind::TooLarge);
      // The message names the host alone, without the port or path.
      EXPECT_EQ(response.error().message, "The answer from 127.0.0.1 is larger than expected.");
    }
  }
}

TEST_F(HttpClient, RefusesWhatItMustNotTrustOrContact) {
  const std::string foreign_ca = read_text(VELLUMRY_TEST_TLS_DIR "/foreign-ca.pem");
  ASSERT_FALSE(foreign_ca.empty());
  struct Case {
    const char* name;
    std::string url;
    std::string roots;
    FailureKind kind;
    std::string message;
  };
  const std::string trusted(build_config().tls_roots_pem);
  Peer foreign_server("foreign-server");
  ASSERT_TRUE(foreign_server.ready());
  // The certificate cases fail from both sides: the usual server with foreign roots, and a foreign
  // server with the usual roots. Empty roots must mean that nothing is trusted, not a fall back to
  // a default store. The last case uses the peer's port on another loopback address, so the
  // connection itself fails.
  const Case cases[] = {
      {"plain http", "http://127.0.0.1:" + std::to_string(peer_->port()) + "/echo", trusted, FailureKind::RefusedScheme,
       "Only secure (https) addresses can be contacted."},
      {"not an address", "https//127.0.0.1/echo", trusted, FailureKind::RefusedScheme,
       "Only secure (https) addresses can be contacted."},
      {"another CA", peer_->url("/echo"), foreign_ca, FailureKind::Certificate,
       "The certificate of 127.0.0.1 is not trusted."},
      {"a server of another CA", foreign_server.url("/echo"), trusted, FailureKind::Certificate,
       "The certificate of 127.0.0.1 is not trusted."},
      {"no roots at all", peer_->url("/echo"), "", FailureKind::Certificate,
       "The certificate of 127.0.0.1 is not trusted."},
      {"nothing listens there", "https://127.0.0.2:" + std::to_string(peer_->port()) + "/echo", trusted,
       FailureKind::Unreachable, "Vellumry could not reach 127.0.0.2."},
  };
  // OpenSSL's default store, were it ever consulted, would hold the test CA here.
  setenv("SSL_CERT_FILE", VELLUMRY_TEST_TLS_DIR "/ca.pem", 1);
  setenv("SSL_CERT_DIR", VELLUMRY_TEST_TLS_DIR, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request request = get(c.url);
    request.trust_roots = c.roots;
    auto response = http_request(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, c.kind);
    EXPECT_EQ(response.error().message, c.message);
    // These failures come before a status line has arrived, unlike a stalled body, where got_head
    // is true.
    EXPECT_FALSE(response.error().got_head);
  }
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  auto hits = http_request(get(peer_->url("/hits")));
  ASSERT_TRUE(hits);
  // The list is empty although /hits itself was just asked for, so the peer leaves that route out
  // of its record.
  EXPECT_EQ(hits->body, "[]") << "no refused request reached the server";
}

TEST_F(HttpClient, AStalledBodyTimesOut) {
  Request request = get(peer_->url("/stall"));
  // Shorter than the 5 s connect limit and far below the usual 10 s, so the total limit is what
  // ends this transfer.
  request.total_timeout = 700ms;
  auto response = http_request(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, FailureKind::TimedOut);
  EXPECT_EQ(response.error().message, "127.0.0.1 did not answer in time.");
  // The peer sends its head before stalling, and the failure still reports that it was seen.
  EXPECT_TRUE(response.error().got_head);
}

TEST_F(HttpClient, StreamsTheBodyToASinkInBoundedPieces) {
  // 3145745 bytes. The extra 17 keep the size from being a multiple of a power-of-two piece, so
  // the end of the body is a short piece.
  constexpr std::size_t kSize = 3 * 1024 * 1024 + 17;
  for (const char* route : {"/bytes?n=", "/chunked?n="}) {
    SCOPED_TRACE(route);
    Request request = get(peer_->url(route + std::to_string(kSize)));
    request.max_body = kSize;
    std::string received;
    std::size_t largest = 0;
    std::optional<int> status_before_body;
    std::vector<std::uint64_t> progress;
    // Must run before the first piece reaches the sink, so that a caller can judge the status
    // before storing anything. The optional stays empty if it is not called, and the comparison
    // with 200 then fails.
    request.on_head = [&](const ResponseHead& head) -> vellumry::Status {
      status_before_body = head.status;
      EXPECT_TRUE(received.empty());
      return {};
    };
    request.sink = [&](std::span<const char> piece) -> vellumry::Status {
      largest = std::max(largest, piece.size());
      received.append(piece.data(), piece.size());
      return {};
    };
    request.on_progress = [&](std::uint64_t bytes, std::optional<std::uint64_t>) { progress.push_back(bytes); };
    auto response = http_request(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(status_before_body, 200);
    // With a sink set, the bytes go there and the response's own body stays empty.
    EXPECT_TRUE(response->body.empty());
    EXPECT_LE(largest, kMaxPiece);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 3 MiB.
    EXPECT_TRUE(received == pattern(kSize)) << "the pieces arrive whole and in order";
    ASSERT_FALSE(progress.empty());
    // Progress may repeat a value but not fall. The last report is held to at most the full size,
    // not to exactly that size.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), kSize);
  }
}

TEST_F(HttpClient, TheCallerCanStopATransfer) {
  const std::string url = peer_->url("/chunked?n=2000000");
  {  // the head check refuses: no body is taken
    Request request = get(url);
    // The cap equals the body size, so a TooLarge failure cannot stand in for the caller's
    // refusal.
    request.max_body = 2'000'000;
    bool sunk = false;
    request.on_head = [](const ResponseHead&) -> vellumry::Status { return vellumry::fail("Refused by the caller."); };
    request.sink = [&](std::span<const char>) -> vellumry::Status {
      sunk = true;
      return {};
    };
    auto response = http_request(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, FailureKind::Stopped);
    EXPECT_EQ(response.error().message, "Refused by the caller.");
    EXPECT_FALSE(sunk);
  }
  {  // the sink fails, for example a full disk
    Request request = get(url);
    request.max_body = 2'000'000;
    // Fails on the first piece. The sink's text must come back unchanged as the error message,
    // with the kind Stopped telling it apart from a network failure.
    request.sink = [](std::span<const char>) -> vellumry::Status {
      return vellumry::fail("No space left on device (os error 28)");
    };
    auto response = http_request(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, FailureKind::Stopped);
    EXPECT_EQ(response.error().message, "No space left on device (os error 28)");
    EXPECT_TRUE(response.error().got_head);
  }
  // A cancel check ends a stalled transfer, and one that never got a status line, soon after
  // it asks to: it is asked every 100 ms even while nothing arrives.
  for (const char* route : {"/stall", "/silent"}) {
    SCOPED_TRACE(route);
    Request request = get(peer_->url(route));
    // Well above the 2 s checked below, so the total limit cannot be what ends the transfer.
    request.total_timeout = 20s;
    std::atomic<int> asked = 0;
    // Answers no three times and yes on the fourth ask. At 100 ms between asks that is about 400
    // ms; at one ask a second it would take some three seconds and miss the 2 s limit.
    request.cancelled = [&] { return ++asked > 3; };
    const auto began = std::chrono::steady_clock::now();
    auto response = http_request(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, FailureKind::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2s) << "the fourth ask came long before libcurl's own second";
  }
}

// Feeds the parser one line at a time, as a client receives them. The blank line after "100
// Continue" ends an interim head, so feed() stays false there. The 302 line has no reason phrase,
// and the length "  +5 " is read as 5 once the spaces around it are gone.
TEST(HttpHead, InterimHeadsAreSkippedAndHeaderNamesMatchInAnyCase) {
  HeadParser parser;
  const std::string_view lines[] = {"HTTP/1.1 100 Continue\r\n",
                                    "\r\n",
                                    "HTTP/2 302 \r\n",
                                    "LOCATION: https://elsewhere.test/x\r\n",
                                    "Content-Type: text/html\r\n",
                                    "content-length:  +5 \r\n"};
  for (auto line : lines) EXPECT_FALSE(parser.feed(line)) << line;
  EXPECT_FALSE(parser.complete());
  // The blank line that ends the final head is the one for which feed() answers true; from then on
  // the values are fixed.
  EXPECT_TRUE(parser.feed("\r\n"));
  EXPECT_TRUE(parser.complete());
  EXPECT_EQ(parser.value().status, 302);
  EXPECT_EQ(parser.value().location, "https://elsewhere.test/x");
  EXPECT_EQ(parser.value().content_type, "text/html");
  EXPECT_EQ(parser.value().content_length, 5u);
  EXPECT_FALSE(parser.feed("Location: /trailer\r\n"));
  EXPECT_EQ(parser.value().location, "https://elsewhere.test/x") << "trailers change nothing";
}

// The whole text has to be a number, so "0x10" is refused rather than read as 0. One leading plus
// is accepted, but not two or a plus alone. The largest 64-bit value passes, and one more gives
// nullopt instead of wrapping round to 0.
TEST(HttpHead, OnlyAPlainUnsignedDecimalIsALength) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"16384", 16384},
      {"+7", 7},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_content_length(text), expected) << text;
}
