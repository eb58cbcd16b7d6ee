// Calls posted to the application scheme: the transport's checks, then the same admission,
// dispatcher and caller checks as a message, with the real notebook commands behind them.
#include "main/posted_calls.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/command_fixture.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kCap = 4096;

struct PostedCalls : ::testing::Test {
  TempFolder dir;
  fs::path folder = dir / "nb";
  CommandFixture f;

  PostedCalls() {
    f.state->vault = std::make_shared<NotebookGuard>(open_test_vault(folder));
    // The notebook window and a sticky window, both on the application's page and both
    // given a token, as the program gives one to the notebook window alone.
    EXPECT_TRUE(f.app->destroy("main"));
    f.app->drain();
    open_posting_window("main");
    f.state->stickies->lock()->stickies.push_back({.id = "note-1"});
    open_posting_window("sticky-note-1");
  }

  void open_posting_window(const std::string& label) {
    shell::WindowSpec spec;
    spec.label = label;
    spec.url = "index.html";
    spec.posted_call_cap = kCap;
    ASSERT_TRUE(f.app->create_window(std::move(spec)));
  }

  Json document(const std::string& title = "Plan") {
    return make_document(Json::array({make_note(note_id("1a2b3c4d", 1), title, "body")}));
  }

  shell::PostedCall good_save(const std::string& label = "main") {
    return {.method = "POST",
            .origin = std::nullopt,
            .token = f.app->call_token(label),
            .command = "vault_save",
            .body = compact_json(Json{{"data", document()}})};
  }

  // The answer of a call the transport let through, or the refusal's status as "HTTP n".
  shell::InvokeOutcome post(const std::string& label, shell::PostedCall call) {
    auto sent = f.app->post_call(label, std::move(call));
    if (auto* refusal = std::get_if<shell::PostedCallRefusal>(&sent)) {
      return {false, Json("HTTP " + std::to_string(refusal->status))};
    }
    return f.pump_until_answered(std::move(std::get<1>(sent)), "posted call");
  }
};

}  // namespace

TEST_F(PostedCalls, ASaveAnswersAsItsMessageDoes) {
  auto saved = post("main", good_save());
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_TRUE(saved.value.is_null());
  EXPECT_TRUE(fs::exists(folder / "Notes/Plan--1a2b3c4d.md"));
  EXPECT_EQ(f.call("main", "vault_load").value, document());

  // A same-origin request may also name its origin.
  auto renamed = good_save();
  renamed.body = compact_json(Json{{"data", document("Renamed")}});
  renamed.origin = "vellumry://localhost";
  ASSERT_TRUE(post("main", renamed).ok);
  EXPECT_EQ(f.call("main", "vault_load").value, document("Renamed"));

  struct Case {
    const char* body;
    const char* answer;
  };
  for (const Case& c :
       {Case{R"({"data":{"notes":[]}})", "Invalid notebook."},
        // One bad note among good ones: not JSON, or not a note.
        Case{"{\"data\":{\"notes\":[{\"id\":\"a\"},{\"id\":\"\xff\"}],\"settings\":{\"a\":1}}}",
             "The request could not be read."},
        Case{R"({"data":{"notes":[{"id":1}],"settings":{"a":1}}})", "Invalid notebook."},
        Case{R"({"data":{"notes":[)", "The request could not be read."},
        Case{R"([{"data":1}])", "The request could not be read."}, Case{"", "The request could not be read."},
        Case{R"({"other":1})", "The command vault_save is missing its required argument \"data\"."}}) {
    auto call = good_save();
    call.body = c.body;
    auto refused = post("main", call);
    EXPECT_FALSE(refused.ok) << c.body;
    EXPECT_EQ(refused.value, c.answer) << c.body;
  }
  // None of them reached the disk.
  EXPECT_EQ(f.call("main", "vault_load").value, document("Renamed"));

  // The load, whose answer is the notebook, is posted too.
  auto load = good_save();
  load.command = "vault_load";
  load.body = "{}";
  auto loaded = post("main", load);
  ASSERT_TRUE(loaded.ok) << loaded.value;
  EXPECT_EQ(loaded.value, document("Renamed"));
}

TEST_F(PostedCalls, TheTransportRefusesWhatDoesNotComeFromTheWindowsOwnPage) {
  struct Case {
    const char* what;
    std::function<void(shell::PostedCall&)> change;
    const char* answer;
  };
  const Case cases[] = {
      {"not a POST", [](auto& c) { c.method = "GET"; }, "HTTP 405"},
      {"a sandboxed frame", [](auto& c) { c.origin = "null"; }, "HTTP 403"},
      {"another site's frame", [](auto& c) { c.origin = "https://example.com"; }, "HTTP 403"},
      {"the localhost form", [](auto& c) { c.origin = "http://vellumry.localhost"; }, "HTTP 403"},
      {"no token", [](auto& c) { c.token.reset(); }, "HTTP 403"},
      {"a wrong token", [](auto& c) { c.token->back() ^= 1; }, "HTTP 403"},
      {"the sticky window's token", [this](auto& c) { c.token = f.app->call_token("sticky-note-1"); }, "HTTP 403"},
      {"no command", [](auto& c) { c.command.reset(); }, "HTTP 400"},
      {"a built-in of the shell", [](auto& c) { c.command = "shell:event.listen"; }, "HTTP 400"},
      {"a body over the cap", [](auto& c) { c.body = R"({"data":")" + std::string(kCap, 'x') + R"("})"; }, "HTTP 413"},
      // Past the transport, the program's own refusals, as for a message.
      {"a command not posted", [](auto& c) { c.command = "vault_security"; },
       "The command vault_security cannot be posted."},
      {"a command for the window only", [](auto& c) { c.command = "window_close"; },
       "The command window_close cannot be posted."},
      {"no such command", [](auto& c) { c.command = "vault_saved"; }, "Command vault_saved not found"},
  };
  for (const Case& c : cases) {
    auto call = good_save();
    c.change(call);
    auto refused = post("main", call);
    EXPECT_FALSE(refused.ok) << c.what;
    EXPECT_EQ(refused.value, c.answer) << c.what;
  }
  EXPECT_FALSE(fs::exists(folder / "Notes"));
}

TEST_F(PostedCalls, OnlyTheNotebookWindowOnTheApplicationsPageSaves) {
  // Another window with its own token passes the transport; the command's caller check
  // refuses it before its text is read.
  auto sticky = post("sticky-note-1", good_save("sticky-note-1"));
  EXPECT_FALSE(sticky.ok);
  EXPECT_EQ(sticky.value, "Untrusted notebook request.");

  // A window without a cap was given no token.
  f.open_window("other");
  EXPECT_EQ(f.app->call_token("other"), "");
  auto call = good_save();
  call.token = "";
  EXPECT_EQ(post("other", call).value, "HTTP 403");

  // The notebook window showing a page of another site.
  f.app->set_url("main", "https://example.com/");
  auto foreign = post("main", good_save());
  EXPECT_FALSE(foreign.ok);
  EXPECT_EQ(foreign.value, "vault_save not allowed on window \"main\" for this page");
  EXPECT_FALSE(fs::exists(folder / "Notes"));

  f.app->set_url("main", kAppPage);
  EXPECT_TRUE(post("main", good_save()).ok);
  EXPECT_TRUE(fs::exists(folder / "Notes/Plan--1a2b3c4d.md"));
}
