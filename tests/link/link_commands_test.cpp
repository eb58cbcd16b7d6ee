// The device-link commands through the dispatcher, against a fake account service on a
// virtual clock.
#include <gtest/gtest.h>

#include <future>

#include "crypto/aes_gcm.hpp"
#include "crypto/base64url.hpp"
#include "crypto/random.hpp"
#include "link/link_approval.hpp"
#include "link/link_flow.hpp"
#include "link/p256.hpp"
#include "link_fake_account.hpp"
#include "support/command_fixture.hpp"

namespace vellumry {
namespace {

using test_support::FakeAccount;
using Answer = FakeAccount::Answer;

// The kit that an approving browser hands over: a prefix and the connection as base64url JSON.
// Only the endpoint varies, as it decides whether the kit is accepted for this service.
std::string kit_for(const std::string& endpoint) {
  const Json connection = {{"endpoint", endpoint},
                           {"token", std::string(43, 't')},
                           {"vaultId", "6f1c2a9e-3b7d-4c55-9a0e-2d8f4b1c7e30"},
                           {"key", std::string(43, 'k')}};
  return "qn1." + crypto::base64url_encode(compact_json(connection));
}

// Seals `kit` to a waiting request as an approving browser does.
Json seal(const std::string& id, const std::string& public_key, const std::string& kit) {
  // Not every 32 bytes are a valid private scalar: zero and values from the group order upwards
  // are not. They are drawn again until one is in range.
  std::string scalar;
  do scalar = std::string(crypto::random_bytes(32)->view());
  while (!link::p256_scalar_in_range(scalar));
  const std::string ephemeral = *link::p256_public_point(scalar);
  const std::string recipient = *crypto::base64url_decode_canonical(public_key);
  // The shared secret comes from the browser's one-time scalar and the public key of the request;
  // the app reaches the same value from its own scalar and `enc`.
  auto shared = link::p256_shared_x(scalar, recipient);
  // The key depends on the request id and on both public points, ephemeral first. The app must
  // join them in the same order, or the kit will not open.
  auto key = link::hkdf_sha256_32(id, *shared, std::string(link::kLinkLabel) + ephemeral + recipient);
  const std::string iv(crypto::random_bytes(12)->view());
  // The id is bound a second time as associated data, so an answer sealed for one request cannot
  // serve another.
  auto sealed = crypto::aes256_gcm_seal(*key, iv, kit, std::string(link::kLinkLabel) + ":" + id);
  return {{"status", "approved"},
          {"enc", crypto::base64url_encode(ephemeral)},
          {"iv", crypto::base64url_encode(iv)},
          {"ciphertext", crypto::base64url_encode(*sealed)}};
}

// Runs the link commands as the main window would, with the fake account in place of the network,
// the browser and the clock. A test queues the service's answers, calls commands and then looks at
// the requests and opened pages that the account recorded.
class LinkCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both have to be set before the first command: the origin decides which server's kit is
    // accepted, and the environment replaces the real network and clock.
    fixture.state->sync_origin = account->origin;
    fixture.state->link_env = account->env();
  }

  shell::InvokeOutcome call(const std::string& command) { return fixture.call("main", command); }
  // For commands that block until another one ends them. The future waits for its command when it
  // is destroyed, so a test that stops early still does not leave a thread using a dead fixture.
  std::future<shell::InvokeOutcome> call_async(const std::string& command) {
    return std::async(std::launch::async, [this, command] { return call(command); });
  }

  // id and public key of the sign-in page opened last.
  std::pair<std::string, std::string> opened_request() {
    // Needs at least one opened page, so a link_start must have succeeded before.
    const std::string url = account->opened().back();
    // 13 is the length of "#device-link="; the rest is the id, a dot and the public key.
    const std::string fragment = url.substr(url.find("#device-link=") + 13);
    return {fragment.substr(0, fragment.find('.')), fragment.substr(fragment.find('.') + 1)};
  }

  // Seals to the request opened last, so it must be called after the link_start it answers; an
  // earlier approval would be for another key.
  Answer approval(const std::string& kit) {
    auto [id, key] = opened_request();
    return link::RawLinkAnswer{200, compact_json(seal(id, key, kit))};
  }

  // Times on the account's clock, in the order the polls arrived.
  std::vector<std::uint64_t> poll_times() {
    std::vector<std::uint64_t> times;
    for (const auto& r : account->seen())
      if (r.path == "/api/device-links/poll") times.push_back(r.at_ms);
    return times;
  }

  // Declared before the fixture and therefore destroyed after it, so the account outlives the
  // state that uses it.
  std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
  test_support::CommandFixture fixture;
};

TEST_F(LinkCommands, StartAnswersTheCodeOfThePageItOpensOrTheStatusSentence) {
  const std::string far = R"({"expiresAt":9999999999999})";
  const std::string transport = "Vellumry could not reach accounts.test. Check your connection and try again.";
  struct Case {
    const char* name;
    Answer answer;
    std::optional<std::string> error;  // none: success
  };
  // The rows for 500 and 200 carry a well-formed deadline, so the status alone refuses them. A
  // deadline has to be a whole number that is not negative; 1.5e12 is refused although its value
  // is whole.
  const std::vector<Case> cases = {
      {"429", link::RawLinkAnswer{429, "{}"}, link::kTooMany},
      {"500", link::RawLinkAnswer{500, R"({"expiresAt":1})"}, link::kUnavailable},
      {"200 instead of 201", link::RawLinkAnswer{200, R"({"expiresAt":1})"}, link::kUnavailable},
      {"float deadline", link::RawLinkAnswer{201, R"({"expiresAt":1.5e12})"}, link::kUnavailable},
      {"negative deadline", link::RawLinkAnswer{201, R"({"expiresAt":-1})"}, link::kUnavailable},
      {"no deadline", link::RawLinkAnswer{201, "{}"}, link::kUnavailable},
      {"not JSON", link::RawLinkAnswer{201, "<html>"}, link::kUnavailable},
      {"no answer", std::unexpected(link::LinkFailure::Unreachable), transport},
      {"a certificate not trusted", std::unexpected(link::LinkFailure::Untrusted),
       "The certificate of accounts.test is not trusted, so Vellumry did not connect to it. Check the date and "
       "time of this computer, or try another network."},
      {"an answer that cannot be read", std::unexpected(link::LinkFailure::Unreadable), link::kServiceUnreadable},
      {"body of 16,385 bytes", link::RawLinkAnswer{201, std::string(16385, ' ')}, link::kServiceUnreadable},
      {"far-future deadline", link::RawLinkAnswer{201, far}, std::nullopt},
  };
  for (const Case& c : cases) {
    account->start_answer = [&](std::uint64_t) { return c.answer; };
    // A refused start must not open a page, so the count is compared with the one before the call.
    const std::size_t opened_before = account->opened().size();
    auto outcome = call("link_start");
    if (c.error) {
      EXPECT_FALSE(outcome.ok) << c.name;
      EXPECT_EQ(outcome.value, *c.error) << c.name;
      EXPECT_EQ(account->opened().size(), opened_before) << c.name;
      continue;
    }
    ASSERT_TRUE(outcome.ok) << c.name << outcome.value.dump();
    // The service's deadline lies far ahead, so the app's own limit of 600000 ms, ten minutes from
    // the start, applies.
    EXPECT_EQ(outcome.value["expiresAt"], FakeAccount::kStartMs + 600000) << c.name;
    auto [id, key] = opened_request();
    // The user compares this code with the one on the page, so it must come from the very id and
    // key in the opened address.
    EXPECT_EQ(outcome.value["code"], link::link_verification_code(id, key));
    EXPECT_EQ(account->opened().back(), account->origin + "/notes#device-link=" + id + "." + key);
  }
  // The last row's answer, a success, is still set. The check is on the order of members, which
  // the answer keeps.
  EXPECT_EQ(call("link_start").value.begin().key(), "code");
}

TEST_F(LinkCommands, WaitAnswersTheKitOrWhyNot) {
  // Approved for this service: the kit, and the sign-in is used up.
  ASSERT_TRUE(call("link_start").ok);
  // The trailing slash makes the endpoint differ from the origin as text, yet it must count as the
  // same server.
  const std::string kit = kit_for(account->origin + "/");
  // A pending answer keeps the wait going, so the approval is reached on the second poll of the
  // same call.
  account->queue_poll(link::RawLinkAnswer{200, R"({"status":"pending"})"});
  account->queue_poll(approval(kit));
  auto waited = call("link_wait");
  ASSERT_TRUE(waited.ok) << waited.value;
  EXPECT_EQ(waited.value, kit);
  EXPECT_EQ(call("link_wait").value, link::kStartAgain);
  EXPECT_EQ(call("link_reopen").value, link::kStartAgain);

  struct Case {
    const char* name;
    // A function and not a ready answer, because an approval can be sealed only once the row's own
    // link_start has made its key.
    std::function<Answer()> poll;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"another server", [&] { return approval(kit_for("https://elsewhere.example")); }, link::kOtherServer},
      {"enc as a number",
       [] {
         return link::RawLinkAnswer{200, R"({"status":"approved","enc":5,"iv":"","ciphertext":""})"};
       },
       link::kApprovalUnreadable},
      {"404",
       [] {
         return link::RawLinkAnswer{404, "{}"};
       },
       link::kExpiredOrUsed},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(call("link_start").ok);
    account->queue_poll(c.poll());
    auto outcome = call("link_wait");
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_EQ(outcome.value, c.error) << c.name;
    // A final refusal also uses up the sign-in: waiting again asks for a new start and does not
    // poll the old request.
    EXPECT_EQ(call("link_wait").value, link::kStartAgain) << c.name;
  }
}

TEST_F(LinkCommands, ADeadlineAlreadyPastEndsTheWaitWithoutPolling) {
  account->start_answer = [](std::uint64_t now) {
    // A deadline of one millisecond ago is still a valid number, so the start succeeds and the
    // wait has to notice it.
    return link::RawLinkAnswer{201, compact_json(Json{{"expiresAt", now - 1}})};
  };
  ASSERT_TRUE(call("link_start").ok);
  EXPECT_EQ(call("link_wait").value, link::kExpired);
  EXPECT_TRUE(poll_times().empty());
}

TEST_F(LinkCommands, PollsAgainAfterTenSecondsOn429AndTwoOnAnythingElse) {
  ASSERT_TRUE(call("link_start").ok);
  account->queue_poll(link::RawLinkAnswer{429, ""});
  // Says "approved" under status 500, so the body must not be looked at unless the status is 200.
  account->queue_poll(link::RawLinkAnswer{500, R"({"status":"approved"})"});
  account->queue_poll(link::RawLinkAnswer{301, ""});
  // One byte over the limit of 16,384. While polling, an oversized body is a passing failure and
  // leads to another try, unlike in link_start, where it is final.
  account->queue_poll(link::RawLinkAnswer{200, std::string(16385, ' ')});
  account->queue_poll(std::unexpected(link::LinkFailure::Unreachable));
  account->queue_poll(link::RawLinkAnswer{200, R"({"status":"approved","enc":"x"})" + std::string(16384 - 32, ' ')});
  EXPECT_EQ(call("link_wait").value, link::kApprovalUnreadable);  // the 16,384-byte body is read
  const auto times = poll_times();
  ASSERT_EQ(times.size(), 6u);
  // Six polls have five gaps between them. The first follows the 429 and is 10000 ms; the 500, the
  // 301, the oversized body and the lost connection each give 2000 ms.
  const std::vector<std::uint64_t> gaps = {10000, 2000, 2000, 2000, 2000};
  for (std::size_t i = 0; i < gaps.size(); ++i) EXPECT_EQ(times[i + 1] - times[i], gaps[i]) << "after poll " << i;
}

TEST_F(LinkCommands, CancelAndANewStartEndAWaitingPollAndTellTheService) {
  for (const char* ender : {"link_cancel", "link_start"}) {
    ASSERT_TRUE(call("link_start").ok);
    const std::string id = opened_request().first;
    auto waiting = call_async("link_wait");
    // The poll must have reached the service before the ender is called, or this would test a wait
    // that has not begun.
    ASSERT_TRUE(account->saw("/api/device-links/poll", id));
    const auto before = account->steady_ms.load();
    auto ended = call(ender);
    EXPECT_TRUE(ended.ok) << ender;
    // link_start answers with the code of its new request instead, so only a cancel is compared
    // with null.
    if (std::string(ender) == "link_cancel") {
      EXPECT_EQ(ended.value, Json(nullptr));
    }
    auto outcome = waiting.get();
    EXPECT_EQ(outcome.value, link::kCancelled) << ender;
    // On the account's clock at most one ordinary gap between polls may pass before the wait ends.
    EXPECT_LE(account->steady_ms.load() - before, 2000) << ender;
    EXPECT_TRUE(account->saw("/api/device-links/cancel", id)) << ender;
  }
  // The last start is still pending; once it is cancelled, a cancel sends nothing.
  ASSERT_TRUE(call("link_cancel").ok);
  // The notice to the service has to arrive before the cancels are counted, or a late one would
  // look like an extra one below.
  ASSERT_TRUE(account->saw("/api/device-links/cancel", opened_request().first));
  const auto cancels =
      std::ranges::count_if(account->seen(), [](const auto& r) { return r.path.ends_with("/cancel"); });
  ASSERT_TRUE(call("link_cancel").ok);
  // Real time, not the virtual clock: it gives a cancel sent by mistake the chance to arrive and
  // be counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(std::ranges::count_if(account->seen(), [](const auto& r) { return r.path.ends_with("/cancel"); }), cancels);
}

TEST_F(LinkCommands, ACancelEndsAPollTheServiceNeverAnswers) {
  // With no answer ever coming, a wait that checked for a cancel only between polls would hang
  // here.
  account->never_answer_polls();
  for (const char* ender : {"link_cancel", "link_start"}) {
    ASSERT_TRUE(call("link_start").ok);
    const std::string id = opened_request().first;
    auto waiting = call_async("link_wait");
    ASSERT_TRUE(account->saw("/api/device-links/poll", id));
    // The count runs on over both rounds, so each round compares with its own starting value and
    // expects exactly one more.
    const int cancelled_before = account->cancelled_polls();
    ASSERT_TRUE(call(ender).ok) << ender;
    EXPECT_EQ(waiting.get().value, link::kCancelled) << ender;
    EXPECT_EQ(account->cancelled_polls(), cancelled_before + 1) << ender << ": the poll itself was ended";
    EXPECT_TRUE(account->saw("/api/device-links/cancel", id)) << ender;
  }
}

TEST_F(LinkCommands, ACancelDuringTheStartRequestIsKept) {
  // The service answers the start after the cancel, or never: the request is then ended.
  for (const bool never_answered : {false, true}) {
    SCOPED_TRACE(never_answered ? "start never answered" : "start answered late");
    // The second round must skip the first one's requests, or it would pick up the id of a start
    // that has already ended.
    const std::size_t seen_before = account->seen().size();
    account->hold_start(never_answered);
    auto starting = call_async("link_start");
    std::string id;
    // No page is opened before the service answers, so the id is read from the request itself.
    // Gives up after 500 rounds of 5 ms, about 2.5 seconds, instead of hanging.
    for (int i = 0; i < 500 && id.empty(); ++i) {
      const auto seen = account->seen();
      for (std::size_t at = seen_before; at < seen.size(); ++at)
        if (seen[at].path == "/api/device-links") id = seen[at].id;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(id.empty());
    // There is no pending sign-in yet, only a request on its way; the cancel must be remembered
    // and applied to it.
    EXPECT_TRUE(call("link_cancel").ok);
    if (!never_answered) account->release_start();
    auto outcome = starting.get();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value, link::kCancelled);
    // A page opened after the cancel would invite the user to approve a request that nobody waits
    // for.
    EXPECT_TRUE(account->opened().empty());
    EXPECT_EQ(call("link_wait").value, link::kStartAgain);
    // The service may have registered the request although its answer came late or not at all, so
    // it is told about the cancel.
    EXPECT_TRUE(account->saw("/api/device-links/cancel", id));
    account->release_start();
  }
}

TEST_F(LinkCommands, NothingPendingAndOtherWindows) {
  EXPECT_EQ(call("link_wait").value, link::kStartAgain);
  EXPECT_EQ(call("link_reopen").value, link::kStartAgain);
  ASSERT_TRUE(call("link_start").ok);
  ASSERT_TRUE(call("link_reopen").ok);
  ASSERT_EQ(account->opened().size(), 2u);
  // Reopening shows the same request again; a new id or key would no longer match the code already
  // shown.
  EXPECT_EQ(account->opened()[0], account->opened()[1]);
  fixture.open_sticky("n1");
  // The same command that the main window may run is refused for a sticky note's window, even
  // though that window is open.
  EXPECT_EQ(fixture.call("sticky-n1", "link_start").value, "Untrusted notebook request.");
}

}  // namespace
}  // namespace vellumry
