/*
 * Tests the checks that decide whether a window may send a notebook or sticky note request. Both
 * read the window's label and the page it shows at that moment through the app shell, so a right
 * label on a foreign page is refused. The sticky check also consults the command state and answers
 * the note's id, taken from the label.
 */
#include "main/caller_checks.hpp"

#include <gtest/gtest.h>

#include "support/command_fixture.hpp"

using namespace vellumry;
using vellumry::test_support::CommandFixture;

TEST(CallerChecks, TrustedOriginIsTheAppSchemeOrThePortlessLocalhostForm) {
  struct Case {
    const char* url;
    bool trusted;
  };
  const Case cases[] = {
      {"vellumry://localhost/index.html", true},
      {"vellumry://any-host/deep/page?q=1#f", true},
      {"VELLUMRY://LOCALHOST/", true},  // the parser lower-cases the scheme
      {"http://vellumry.localhost/index.html", true},
      {"https://vellumry.localhost/x?y#z", true},
      {"HTTPS://Vellumry.LocalHost/", true},
      {"http://vellumry.localhost:80/", true},  // the default port counts as none
      {"https://vellumry.localhost:443/", true},
      {"http://vellumry.localhost:8080/", false},
      {"https://vellumry.localhost:80/", false},  // 80 is not https's default
      {"http://vellumry.localhost.evil.example/", false},
      {"http://evil.vellumry.localhost/", false},
      {"http://xvellumry.localhost/", false},
      {"http://vellumry/", false},
      {"ws://vellumry.localhost/", false},
      {"ftp://vellumry.localhost/", false},
      {"file:///index.html", false},
      {"vellumry-x://localhost/", false},
      {"https://example.com/", false},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(is_trusted_origin(*url), c.trusted) << c.url;
  }
}

TEST(CallerChecks, MainWindowCheckNeedsTheExactLabelAndAnAppPage) {
  CommandFixture f;
  // These windows are really open with labels close to "main", so their refusal comes from the
  // label and not from a missing window. "gone" covers the missing one.
  f.open_window("Main");
  f.open_window("main ");
  f.open_window("mainly");
  f.open_sticky("note-1");
  auto check = [&](const std::string& label) { return require_main_window({label, 0, f.app}); };

  EXPECT_TRUE(check("main"));
  for (const char* label : {"Main", "main ", "mainly", "sticky-note-1", "gone"}) {
    auto refused = check(label);
    ASSERT_FALSE(refused) << label;
    EXPECT_EQ(refused.error(), "Untrusted notebook request.");
  }

  // The check follows the page the window shows now.
  for (const char* foreign : {"https://example.com/", "http://vellumry.localhost:8080/", "not a url"}) {
    f.app->set_url("main", foreign);
    EXPECT_FALSE(check("main")) << foreign;
  }
  f.app->set_url("main", "http://vellumry.localhost:80/index.html");
  EXPECT_TRUE(check("main"));
  // A window without a shell behind it cannot be read.
  EXPECT_FALSE(require_main_window({"main", 0, nullptr}));
}

TEST(CallerChecks, StickyWindowCheckAnswersTheListedNoteId) {
  CommandFixture f;
  f.open_sticky("abc-1");
  // open_window opens a window without listing a note, unlike open_sticky. The label is well
  // formed, so this caller gets the sentence about a closed note instead of the one for untrusted
  // requests.
  f.open_window("sticky-unlisted");
  // One character past the longest id allowed, which is 64 as the last checks show.
  const std::string long_id(65, 'a');
  f.open_window("sticky-" + long_id);
  f.open_window("sticky-a_b");
  f.open_window("Sticky-abc-1");
  auto check = [&](const std::string& label) { return require_sticky_window({label, 0, f.app}, *f.state); };

  EXPECT_EQ(check("sticky-abc-1"), "abc-1");
  EXPECT_EQ(check("sticky-unlisted").error(), "This sticky note was closed.");
  // These fail on the label's form: another window, an id too long, an underscore, a capital S and
  // an empty id.
  for (const std::string& label : {std::string("main"), "sticky-" + long_id, std::string("sticky-a_b"),
                                   std::string("Sticky-abc-1"), std::string("sticky-")}) {
    auto refused = check(label);
    ASSERT_FALSE(refused) << label;
    EXPECT_EQ(refused.error(), "Untrusted sticky note request.") << label;
  }

  // The note is still listed, so the foreign page alone causes the refusal.
  f.app->set_url("sticky-abc-1", "https://example.com/");
  EXPECT_EQ(check("sticky-abc-1").error(), "Untrusted sticky note request.");

  EXPECT_TRUE(sticky::is_sticky_id(std::string(64, 'Z')));
  EXPECT_FALSE(sticky::is_sticky_id(""));
}
