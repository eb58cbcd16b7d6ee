// The device link's requests over the program's HTTPS client, against a Node account
// service with the test CA's certificate (or a foreign one).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "link/link_flow.hpp"
#include "main/account_link_env.hpp"
#include "support/node_peer.hpp"

namespace vellumry {
namespace {

// Starts the Node account service with the named certificate: the default "server" is accepted by
// the client under test, "foreign-server" is not. The port is the peer's own, so each test builds
// its URLs through origin().
class AccountPeer : public test_support::NodePeer {
 public:
  explicit AccountPeer(const char* cert = "server")
      : NodePeer("account-peer.mjs", {cert}, VELLUMRY_SOURCE_DIR, VELLUMRY_TEST_TLS_DIR) {}
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port()); }
};

TEST(LinkTransport, AnswersEveryStatusFollowsNoRedirectAndCapsTheBody) {
  AccountPeer peer;
  ASSERT_TRUE(peer.ready());
  const auto env = account_link_env(std::nullopt);

  // The last text picks the service's answer: the same /poll path gives a redirect for "moved",
  // and bodies on either side of the size cap for "full" and "over".
  auto started = link::device_link_request(*env, peer.origin(), "", "start");
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(started->status, 201);
  EXPECT_TRUE(started->body["expiresAt"].is_number_unsigned());

  auto moved = link::device_link_request(*env, peer.origin(), "/poll", "moved");
  ASSERT_TRUE(moved.has_value());
  // A redirect is handed back as an ordinary answer with its status, as is the 404 below.
  // LinkFailure is kept for requests that bring no usable answer.
  EXPECT_EQ(moved->status, 301);
  EXPECT_TRUE(moved->body.is_null());

  auto full = link::device_link_request(*env, peer.origin(), "/poll", "full");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->body["status"], "pending");
  auto over = link::device_link_request(*env, peer.origin(), "/poll", "over");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), link::LinkFailure::Unreadable);

  auto unknown = link::device_link_request(*env, peer.origin(), "/cancel", "nobody");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->status, 404);
}

TEST(LinkTransport, TellsAnUntrustedCertificateFromNoServerAndEndsWhenCancelled) {
  AccountPeer foreign("foreign-server");
  ASSERT_TRUE(foreign.ready());
  const auto env = account_link_env(std::nullopt);
  auto refused = link::device_link_request(*env, foreign.origin(), "", "start");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), link::LinkFailure::Untrusted);
  // Relies on nothing listening on port 1, so the connection fails before any certificate is seen.
  auto nobody = link::device_link_request(*env, "https://127.0.0.1:1", "", "start");
  ASSERT_FALSE(nobody.has_value());
  EXPECT_EQ(nobody.error(), link::LinkFailure::Unreachable);

  // A request the service never answers ends as soon as it is no longer wanted.
  AccountPeer silent;
  ASSERT_TRUE(silent.ready());
  // Atomic because the canceller thread writes it while the request's cancel check reads it.
  std::atomic<bool> wanted = true;
  std::thread canceller([&] {
    // The delay lets the request get under way first, so that a running request is what gets
    // cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    wanted = false;
  });
  const auto began = std::chrono::steady_clock::now();
  auto cancelled = link::device_link_request(*env, silent.origin(), "/poll", "silent", [&] { return !wanted.load(); });
  // Measured before the join, so it counts the request alone.
  const auto took = std::chrono::steady_clock::now() - began;
  // Must come before the assertions: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole program.
  canceller.join();
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), link::LinkFailure::Cancelled);
  EXPECT_LT(took, std::chrono::seconds(5)) << "ended by the cancellation, long before the 20 s time-out";
}

}  // namespace
}  // namespace vellumry
