// The update service's fetch against a Node HTTPS peer with the test CA.
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "net/build_config.hpp"
#include "support/node_peer.hpp"
#include "update/feed/fetch.hpp"
#include "update/feed/http_fetch.hpp"

namespace vellumry::update {
namespace {

using namespace std::chrono_literals;

// Drives the update service's HTTP fetch against local Node peers and looks at what reaches the
// caller. fetch_with collects the head, the body and the final outcome of one request, so a test
// can tell a request that got no answer from one that broke off after the head arrived. The
// fixture starts a peer for each test and shares one fetch with short time limits; the stall test
// builds its own with a separate bound.
struct Fetched {
  Status outcome;
  std::optional<FetchHead> head;
  std::string body;
};

Fetched fetch_with(const Fetch& fetch, const std::string& url) {
  Fetched got;
  // Both callbacks write into the local result and report success, so the sink itself never stops
  // a transfer.
  FetchSink sink{[&](const FetchHead& head) -> Status {
                   got.head = head;
                   return {};
                 },
                 [&](std::string_view piece) -> Status {
                   // No piece may exceed 64 KiB, so the 200,000-byte body below has to arrive in
                   // at least four pieces.
                   EXPECT_LE(piece.size(), 65'536u);
                   got.body.append(piece);
                   return {};
                 }};
  got.outcome = fetch(url, sink);
  return got;
}

class UpdateFetch : public testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test talks to a peer that
  // is not there.
  void SetUp() override { ASSERT_TRUE(peer_.ready()) << "the Node peer did not start"; }
  test_support::NodePeer peer_{"http-client-peer.mjs", {"server"}, VELLUMRY_SOURCE_DIR, VELLUMRY_TEST_TLS_DIR};
  Fetch fetch_ = make_http_fetch(net::build_config().tls_roots_pem, {5s, 1s, 2s});
};

TEST_F(UpdateFetch, AnswersStatusLengthAndBody) {
  auto ok = fetch_with(fetch_, peer_.url("/bytes?n=200000"));
  ASSERT_TRUE(ok.outcome) << ok.outcome.error();
  EXPECT_EQ(ok.head->status, 200);
  EXPECT_EQ(ok.head->length, 200'000u);
  EXPECT_EQ(ok.body.size(), 200'000u);

  auto echo = fetch_with(fetch_, peer_.url("/echo"));
  ASSERT_TRUE(echo.outcome);
  EXPECT_EQ(parse_json(echo.body).value()["headers"]["cache-control"], "no-store");

  auto missing = fetch_with(fetch_, peer_.url("/status?code=404&n=5000"));
  ASSERT_TRUE(missing.outcome);
  // A refusal still counts as a completed fetch. The peer was asked for 5000 bytes, but only the
  // status is passed on, without length or body, and the caller decides what it means.
  EXPECT_EQ(missing.head->status, 404);
  EXPECT_FALSE(missing.head->length);
  EXPECT_TRUE(missing.body.empty());

  auto moved = fetch_with(fetch_, peer_.url("/redirect"));
  ASSERT_TRUE(moved.outcome);
  EXPECT_EQ(moved.head->status, 302);
  // The 302 alone does not prove that the fetch stopped there, so the peer is asked which paths it
  // has seen.
  auto hits = fetch_with(fetch_, peer_.url("/hits"));
  EXPECT_EQ(hits.body.find("/target"), std::string::npos) << "the redirect was followed";
}

TEST_F(UpdateFetch, ANotFoundAnswerKeepsItsKindThroughTheClient) {
  struct Row {
    int status;
    ErrorKind kind;
  };
  // All three statuses end in the same sentence, so the kind is the only thing that sets a 404
  // apart; even 410 counts as general.
  for (const Row row : {Row{404, ErrorKind::not_found}, Row{410, ErrorKind::general}, Row{500, ErrorKind::general}}) {
    auto body = read_update_body(fetch_, peer_.url("/status?code=" + std::to_string(row.status) + "&n=5000"), 65'536);
    ASSERT_FALSE(body) << row.status;
    EXPECT_EQ(body.error().kind(), row.kind) << row.status;
    EXPECT_EQ(body.error(), "Update download was refused.") << row.status;
  }
  EXPECT_EQ(read_update_body(fetch_, peer_.url("/bytes?n=300"), 65'536).value().size(), 300u);
}

TEST_F(UpdateFetch, RefusesWhatItCannotTrust) {
  test_support::NodePeer foreign{
      "http-client-peer.mjs", {"foreign-server"}, VELLUMRY_SOURCE_DIR, VELLUMRY_TEST_TLS_DIR};
  ASSERT_TRUE(foreign.ready());
  // The second address speaks plain http to the port of the HTTPS peer. Both must fail before any
  // head is delivered.
  for (const auto& url : {foreign.url("/echo"), "http://127.0.0.1:" + std::to_string(peer_.port()) + "/echo"}) {
    auto got = fetch_with(fetch_, url);
    EXPECT_EQ(got.outcome.error(), kUnreachable) << url;
    EXPECT_FALSE(got.head) << url;
  }
}

TEST_F(UpdateFetch, AStalledAnswerEndsAfterTheStallBoundWithOurSentence) {
  // The whole request may take 5 s; a second without a byte ends it first, and only the
  // stall gets this sentence.
  const Fetch fetch = make_http_fetch(net::build_config().tls_roots_pem, {5s, 5s, 5s, 1s});
  for (const char* path : {"/stall?n=0", "/stall", "/stall?n=0&x=.json"}) {
    auto stalled = fetch_with(fetch, peer_.url(path));
    ASSERT_FALSE(stalled.outcome) << path;
    // The head did arrive, so the stall bound also covers the wait for the body.
    EXPECT_TRUE(stalled.head) << path;
    EXPECT_EQ(stalled.outcome.error(),
              "The update download stopped: nothing arrived for 1 second. Check your connection and try again.")
        << path;
  }
  // Past the whole limit the client's own text stays.
  auto slow = fetch_with(fetch_, peer_.url("/stall"));
  ASSERT_FALSE(slow.outcome);
  // Only rules out the general unreachable sentence; the client's exact wording is left open.
  EXPECT_NE(slow.outcome.error(), kUnreachable);
}

}  // namespace
}  // namespace vellumry::update
