/*
 * Checks who may reach the program's commands and how their input is read. The admission tests
 * first put questions to admit and is_local_page directly, then send requests through a FakeShell,
 * where a counter in the invoke handler shows whether a refused request got that far. The
 * remaining tests cover what those decisions rest on: address parsing, the application context and
 * the decoding of invoke messages.
 */
#include <gtest/gtest.h>

#include "common/url.hpp"
#include "main/app_config.hpp"
#include "shell/admission.hpp"
#include "shell/invoke_message.hpp"
#include "support/app_context.hpp"
#include "support/fake_shell.hpp"

using namespace vellumry;
using namespace vellumry::shell;

namespace {

AppContext context() { return test_support::test_app_context(); }

}  // namespace

TEST(Admission, ProgramCommandsOnlyFromLocalPages) {
  const auto c = context();
  // With the last argument true, the update window is admitted as well as main, although it may
  // not subscribe to events.
  EXPECT_EQ(admit(c, "vault_load", "main", true), Admission::ApplicationCommand);
  EXPECT_EQ(admit(c, "vault_load", "update", true), Admission::ApplicationCommand);
  EXPECT_EQ(admit(c, "vault_load", "main", false), Admission::Refused);
  EXPECT_EQ(admit(c, "shell:event.listen", "main", false), Admission::Refused);
}

TEST(Admission, EventSubscriptionOnlyInMainAndStickyWindows) {
  const auto c = context();
  struct Case {
    const char* label;
    bool allowed;
  };
  // "main" has to match exactly, so "mainx" fails, while "sticky-" is a case-sensitive prefix that
  // may have nothing after it.
  for (auto [label, allowed] :
       {Case{"main", true}, Case{"sticky-abc", true}, Case{"sticky-", true}, Case{"update", false},
        Case{"Sticky-abc", false}, Case{"mainx", false}, Case{"main2", false}}) {
    EXPECT_EQ(admit(c, "shell:event.listen", label, true) == Admission::BuiltinAllowed, allowed) << label;
    EXPECT_EQ(admit(c, "shell:event.unlisten", label, true) == Admission::BuiltinAllowed, allowed) << label;
  }
  // Other names starting with "shell:" are refused outright even in main; they do not fall through
  // to the program as application commands.
  EXPECT_EQ(admit(c, "shell:event.emit", "main", true), Admission::Refused);
  EXPECT_EQ(admit(c, "shell:window.close", "main", true), Admission::Refused);
}

TEST(Admission, LocalPageIsTheApplicationScheme) {
  const auto c = context();
  EXPECT_TRUE(is_local_page(c, "vellumry://localhost/index.html"));
  // The scheme is compared without regard to case and the host plays no part.
  EXPECT_TRUE(is_local_page(c, "VELLUMRY://other/x"));
  EXPECT_FALSE(is_local_page(c, "https://vellumry.localhost/index.html"));
  EXPECT_FALSE(is_local_page(c, "https://example.com/"));
  EXPECT_FALSE(is_local_page(c, "not a url"));
}

TEST(Admission, ForeignPageReachesNothingThroughTheShell) {
  int handled = 0;
  ShellConfig config;
  config.context = context();
  // The handler has to answer the request before returning true, because the test blocks on get()
  // until an outcome arrives.
  config.invoke_handler = [&](InvokeRequest& request) {
    ++handled;
    request.responder.resolve(nullptr);
    return true;
  };
  FakeShell shell(std::move(config));
  auto app = shell.fake();
  ASSERT_TRUE(app->create_window({.label = "main", .url = "https://example.com/"}));
  auto refused = app->invoke("main", "vault_load").get();
  EXPECT_FALSE(refused.ok);
  auto listen = app->invoke("main", "shell:event.listen", {{"event", "vault:locked"}}).get();
  EXPECT_FALSE(listen.ok);
  EXPECT_EQ(handled, 0);

  // Window, label and commands stay the same, so the changed address alone turns refusal into
  // success.
  app->set_url("main", "vellumry://localhost/index.html");
  EXPECT_TRUE(app->invoke("main", "vault_load").get().ok);
  EXPECT_TRUE(app->invoke("main", "shell:event.listen", {{"event", "vault:locked"}}).get().ok);
  // Two requests succeeded but the count is 1: the shell answered the event subscription itself.
  EXPECT_EQ(handled, 1);
}

TEST(Admission, DeclinedNameGetsTheCommandNotFoundAnswer) {
  ShellConfig config;
  config.context = context();
  config.invoke_handler = [](InvokeRequest&) { return false; };
  FakeShell shell(std::move(config));
  auto app = shell.fake();
  ASSERT_TRUE(app->create_window({.label = "main", .url = "index.html"}));
  auto outcome = app->invoke("main", "vault_lod").get();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.value, "Command vault_lod not found");
}

TEST(Url, ParsesWhatTheTrustDecisionsNeed) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;  // -1: none
  };
  // A port that is the scheme's default is dropped, so 443 under https reads as none, while 8080
  // under http is kept.
  const Case cases[] = {
      {"HTTPS://Vellumry.Localhost:443/x#y", "https", "vellumry.localhost", -1},
      {"http://vellumry.localhost:80/", "http", "vellumry.localhost", -1},
      {"http://vellumry.localhost:8080/", "http", "vellumry.localhost", 8080},
      {"vellumry://localhost/index.html", "vellumry", "localhost", -1},
      {"mailto:someone@example.com", "mailto", nullptr, -1},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    if (c.host)
      EXPECT_EQ(url->host, c.host) << c.text;
    else
      EXPECT_FALSE(url->host) << c.text;
    if (c.port < 0)
      EXPECT_FALSE(url->port) << c.text;
    else
      EXPECT_EQ(url->port, c.port) << c.text;
  }
  // The port 99999 is above 65535, and a scheme may not begin with a digit.
  for (const char* bad : {"", "no-scheme", "http://", "http://host:99999/", "http://ho st/", "1http://x/"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
  EXPECT_EQ(parse_url("vellumry://localhost/a#b")->without_fragment(), "vellumry://localhost/a");
}

TEST(AppContext, HoldsTheIdentityAndTheOneCapability) {
  auto built = create_context_on_big_stack(assets::fixture_assets());
  EXPECT_EQ(built.scheme, "vellumry");
  EXPECT_EQ(built.identifier, "software.quorvale.notes");
  EXPECT_EQ(built.global_scripts.size(), 1u);
  EXPECT_EQ(admit(built, "shell:event.listen", "sticky-x", true), Admission::BuiltinAllowed);
  EXPECT_EQ(admit(built, "shell:event.listen", "update", true), Admission::Refused);
}

TEST(InvokeMessage, UnreadableMessagesGetASentenceNotAnEmptyCommand) {
  // The 100000 open brackets must end in the ordinary error, not in a stack exhausted by
  // recursion.
  std::string deep = "{\"cmd\":\"vault_save\",\"args\":{\"data\":";
  for (int i = 0; i < 100000; ++i) deep += '[';
  const std::string unreadable[] = {"", "not json", "[1,2]", "{\"args\":{}}", "{\"cmd\":7}", deep};
  for (const std::string& text : unreadable) {
    auto decoded = shell::decode_invoke_message(text);
    ASSERT_FALSE(decoded) << text.substr(0, 40);
    EXPECT_EQ(decoded.error(), "The request could not be read.");
  }

  auto plain = shell::decode_invoke_message(R"({"cmd":"vault_save","args":{"data":{"t":"\ud800"}}})");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->command, "vault_save");
  EXPECT_EQ((*plain->args)["data"]["t"], "\xEF\xBF\xBD");
  // Missing args decode to an empty object, but a raw message has no args at all, so callers must
  // test before dereferencing.
  auto without_args = shell::decode_invoke_message(R"({"cmd":"vault_load"})");
  ASSERT_TRUE(without_args);
  EXPECT_EQ(without_args->args, Json::object());
  auto raw = shell::decode_invoke_message(R"({"cmd":"vault_save","raw":true})");
  ASSERT_TRUE(raw);
  EXPECT_FALSE(raw->args);
}
