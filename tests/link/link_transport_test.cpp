// The device link's requests over the program's HTTPS client, against a Node account
// service with the test CA's certificate (or a foreign one).
#include <gtest/gtest.h>

#include "link/link_flow.hpp"
#include "main/account_link_env.hpp"
#include "support/node_peer.hpp"

namespace vellumry {
namespace {

class AccountPeer : public test_support::NodePeer {
 public:
  explicit AccountPeer(const char* cert = "server")
      : NodePeer("account-peer.mjs", {cert}, VELLUMRY_SOURCE_DIR, VELLUMRY_TEST_TLS_DIR) {}
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port()); }
};

TEST(LinkTransport, AnswersEveryStatusFollowsNoRedirectAndCapsTheBody) {
  AccountPeer peer;
  ASSERT_TRUE(peer.ready());
  const auto env = account_link_env();

  auto started = link::device_link_request(*env, peer.origin(), "", "start");
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(started->status, 201);
  EXPECT_TRUE(started->body["expiresAt"].is_number_unsigned());

  auto moved = link::device_link_request(*env, peer.origin(), "/poll", "moved");
  ASSERT_TRUE(moved.has_value());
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

TEST(LinkTransport, AnUntrustedCertificateOrNoServerIsUnreachable) {
  AccountPeer foreign("foreign-server");
  ASSERT_TRUE(foreign.ready());
  const auto env = account_link_env();
  auto refused = link::device_link_request(*env, foreign.origin(), "", "start");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), link::LinkFailure::Unreachable);
  auto nobody = link::device_link_request(*env, "https://127.0.0.1:1", "", "start");
  ASSERT_FALSE(nobody.has_value());
  EXPECT_EQ(nobody.error(), link::LinkFailure::Unreachable);
}

}  // namespace
}  // namespace vellumry
