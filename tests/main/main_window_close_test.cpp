/*
 * Follows the exchange between the program and its pages before the main window closes, reloads or
 * ends with the program. Sticky pages are asked first for their last edits, then the notebook page
 * is asked to save, and its answer or the end of a wait decides what happens. The tests play the
 * pages' part: they subscribe to the request events, answer through the shared close state, and
 * use drain() for queued work and run_delayed() for the waits. A page that has not subscribed is
 * not waited for.
 */
#include "main/main_window_close.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "main/main_window.hpp"
#include "sticky/sticky_flush.hpp"
#include "support/app_context.hpp"
#include "support/command_fixture.hpp"
#include "support/fake_shell.hpp"

using namespace vellumry;
using namespace vellumry::shell;

namespace {

// Builds a main window with a fake shell, one sticky window and a notebook page that already
// listens. The setup's lock callback captures this, so the fixture must stay where it was built.
struct ClosingFixture {
  ClosingFixture() {
    ShellConfig config;
    config.context = test_support::test_app_context();
    MainWindowSetup setup{"/tmp/webview", std::nullopt, cell, [this] { ++locks; },
                          [](const std::shared_ptr<App>&) -> Status { return {}; }};
    // The window and the tests share one close state, which is how a test can answer a request the
    // window made. It has to be set before the setup is moved away on the next step.
    setup.close = close;
    config.setup = setup_main_window(std::move(setup));
    shell = std::make_unique<FakeShell>(std::move(config));
    (void)shell->run([](const RunEvent&) {});
    app = shell->fake();
    EXPECT_TRUE(app->create_window({.label = "sticky-a", .url = "index.html"}));
    // The notebook page listens for close requests once it runs.
    app->subscriptions().add("main", app->window("main")->view_id, std::string(kMainCloseRequestEvent));
    // Runs what the set-up queued, so a test starts with nothing pending.
    app->drain();
  }

  // The window manager's close (Alt+F4): answers whether the window was kept open.
  bool window_manager_close() {
    return app->send_window_event("main", {.kind = WindowEvent::CloseRequested}).keep_open;
  }

  // Counts events addressed to this one window. An event sent without a label does not match,
  // since an empty optional differs from any label.
  long sent(std::string_view name, const std::string& label) const {
    auto events = app->emitted();
    return std::count_if(events.begin(), events.end(), [&](const EmittedEvent& event) {
      return event.event == name && event.label == std::optional<std::string>(label);
    });
  }
  long asked() const { return sent(kMainCloseRequestEvent, "main"); }

  // The sticky page listens for flush requests once it runs.
  void sticky_page_runs() {
    app->subscriptions().add("sticky-a", app->window("sticky-a")->view_id, std::string(sticky::kFlushRequestEvent));
  }

  // The engine starts a reload of the notebook page: answers whether it went through.
  bool reload() { return app->navigate("main", kPage); }
  // The program's own load leaves "load_url main" in the log, while a navigation sent through
  // reload() does not, so this tells the two apart.
  bool reloaded_by_the_program() const {
    auto log = app->log();
    return std::count(log.begin(), log.end(), "load_url main") == 1;
  }

  bool gone() const { return !app->has_window("main") && !app->has_window("sticky-a"); }

  static constexpr const char* kPage = "vellumry://localhost/index.html";
  // Default member initialisers run before the constructor's body, so the cell and the close state
  // exist when the body hands them over. The shell is declared after them and is destroyed first.
  std::shared_ptr<AppHandleCell> cell = std::make_shared<AppHandleCell>();
  SharedMainWindowClose close = std::make_shared<MainWindowClose>();
  // Runs of the lock callback, which stands for locking the notebook.
  int locks = 0;
  std::unique_ptr<FakeShell> shell;
  std::shared_ptr<FakeApp> app;
};

}  // namespace

// The close is held until the answer: both requests are kept open, but the page receives a single
// question. The saved answer then removes both windows.
TEST(MainWindowClose, ThePageFinishesItsSaveBeforeTheWindowGoes) {
  ClosingFixture f;
  EXPECT_TRUE(f.window_manager_close());
  EXPECT_TRUE(f.window_manager_close());  // a second request while waiting asks no more
  EXPECT_EQ(f.asked(), 1);
  EXPECT_TRUE(f.app->has_window("main"));
  EXPECT_TRUE(f.app->has_window("sticky-a"));

  finish_main_close(*f.app, *f.close, /*saved=*/true);
  f.app->drain();
  EXPECT_TRUE(f.gone());
  f.app->run_delayed();  // the wait's end finds nothing more to do
  EXPECT_FALSE(f.app->exit_code());
}

// A failed save ends the request without closing. The old wait must not close the window later,
// and the next request starts anew, which brings the count of questions to 2.
TEST(MainWindowClose, AFailedSaveKeepsTheWindowOpenUntilTheNextRequest) {
  ClosingFixture f;
  ASSERT_TRUE(f.app->request_close("main"));  // the title bar's close
  f.app->drain();
  EXPECT_EQ(f.asked(), 1);
  finish_main_close(*f.app, *f.close, /*saved=*/false);
  f.app->run_delayed();  // the first request's wait has ended: it closes nothing now
  EXPECT_TRUE(f.app->has_window("main"));
  EXPECT_TRUE(f.app->has_window("sticky-a"));

  EXPECT_TRUE(f.window_manager_close());
  EXPECT_EQ(f.asked(), 2);
  finish_main_close(*f.app, *f.close, /*saved=*/true);
  f.app->drain();
  EXPECT_TRUE(f.gone());
}

// The wait is the fallback for a page that is stuck: draining the queue alone leaves the window
// open, and only the delayed step closes it.
TEST(MainWindowClose, WithoutAnAnswerTheWindowGoesAfterTheWait) {
  ClosingFixture f;
  EXPECT_TRUE(f.window_manager_close());
  f.app->drain();
  EXPECT_TRUE(f.app->has_window("main"));
  f.app->run_delayed();
  EXPECT_TRUE(f.gone());
  finish_main_close(*f.app, *f.close, /*saved=*/true);  // a late answer changes nothing
  f.app->drain();
  EXPECT_FALSE(f.app->exit_code());
}

TEST(MainWindowClose, APageThatDoesNotListenDoesNotHoldTheClose) {
  ClosingFixture f;
  f.app->subscriptions().remove_view(f.app->window("main")->view_id);  // not started yet, or gone
  // With no listener nobody could answer, so the close is not held, and the sticky window goes as
  // well.
  EXPECT_FALSE(f.window_manager_close());
  f.app->drain();
  EXPECT_EQ(f.asked(), 0);
  EXPECT_FALSE(f.app->has_window("sticky-a"));
}

// Unlike a close by the user, a signal ends the program even when the save failed. All three
// answers lead to the same end: windows gone and exit code 0, but not before the answer or the end
// of the wait.
TEST(MainWindowClose, ATerminationSignalEndsTheProgramOnTheAnswerOrAfterTheWait) {
  for (const char* answer : {"saved", "failed", "none"}) {
    ClosingFixture f;
    end_program_after_main_close(*f.app, f.close);
    f.app->drain();
    EXPECT_EQ(f.asked(), 1) << answer;
    EXPECT_FALSE(f.app->exit_code()) << answer;
    if (std::string(answer) == "none") {
      f.app->run_delayed();
    } else {
      finish_main_close(*f.app, *f.close, std::string(answer) == "saved");
      f.app->drain();
    }
    EXPECT_TRUE(f.gone()) << answer;
    EXPECT_EQ(f.app->exit_code(), 0) << answer;
  }
}

// Order matters here: an edit still held by a sticky page has to be merged before the notebook
// page saves, or the save would miss it.
TEST(MainWindowClose, StickyWindowsSendTheirLastEditBeforeThePageIsAsked) {
  for (const bool answers : {true, false}) {
    ClosingFixture f;
    f.sticky_page_runs();
    EXPECT_TRUE(f.window_manager_close());
    f.app->drain();
    EXPECT_EQ(f.sent(sticky::kFlushRequestEvent, "sticky-a"), 1);
    EXPECT_EQ(f.asked(), 0) << "the page saves only once the sticky edits are merged";
    if (answers) {
      sticky::sticky_window_flushed(*f.close->stickies, "sticky-a");
      f.app->drain();
      EXPECT_EQ(f.asked(), 1);
      EXPECT_TRUE(f.app->has_window("sticky-a"));
      finish_main_close(*f.app, *f.close, /*saved=*/true);
    } else {
      // One call covers both waits. The sticky wait ends, the notebook page is asked, and as it
      // does not answer either, its own wait ends and the windows go.
      f.app->run_delayed();  // a sticky page that never answers holds the close only for the waits
      EXPECT_EQ(f.asked(), 1);
    }
    f.app->drain();
    EXPECT_TRUE(f.gone()) << answers;
  }
}

// The engine's reload is refused first and the program starts its own once the page has answered.
// Saved and unanswered lead to the reload; failed leaves the page as it is.
TEST(MainWindowClose, AReloadWaitsForThePageThenLocksAndReloads) {
  for (const char* answer : {"saved", "failed", "none"}) {
    ClosingFixture f;
    f.sticky_page_runs();
    EXPECT_FALSE(f.reload()) << answer;
    EXPECT_FALSE(f.reload()) << "a second reload while waiting asks no more";
    f.app->drain();
    sticky::sticky_window_flushed(*f.close->stickies, "sticky-a");
    f.app->drain();
    EXPECT_EQ(f.sent(sticky::kFlushRequestEvent, "sticky-a"), 1) << answer;
    EXPECT_EQ(f.asked(), 1) << answer;
    // Locking has to come after the answer, as the page is still saving into the open notebook.
    EXPECT_EQ(f.locks, 0) << answer;
    if (std::string(answer) == "none") {
      f.app->run_delayed();
    } else {
      finish_main_close(*f.app, *f.close, std::string(answer) == "saved");
    }
    f.app->drain();
    if (std::string(answer) == "failed") {
      // The failure is on screen, the notebook stays open, and the next reload asks again.
      EXPECT_FALSE(f.reloaded_by_the_program());
      EXPECT_FALSE(f.reload());
      EXPECT_EQ(f.locks, 0);
      EXPECT_TRUE(f.app->has_window("sticky-a"));
      continue;
    }
    EXPECT_TRUE(f.reloaded_by_the_program()) << answer;
    // The fake only logs the program's load, so the engine's matching navigation is sent by hand.
    // This one is let through and is the step that locks.
    EXPECT_TRUE(f.reload()) << "the program's own reload goes through";
    f.app->drain();
    EXPECT_EQ(f.locks, 1) << answer;
    EXPECT_FALSE(f.app->has_window("sticky-a")) << answer;
    EXPECT_TRUE(f.app->has_window("main")) << answer;
    // Plays the new page starting to listen. That the next reload is held again shows that the
    // pass given to the program's own reload is used up.
    f.app->subscriptions().add("main", f.app->window("main")->view_id, std::string(kMainCloseRequestEvent));
    EXPECT_FALSE(f.reload()) << "the reloaded page is asked again";
  }
}

// A stronger request replaces a waiting reload without a second question: asked() stays 1, and the
// one answer closes the window instead of reloading it. Only the signal also sets an exit code.
TEST(MainWindowClose, ACloseOrSignalWhileAReloadWaitsClosesOnTheAnswer) {
  for (const bool signal : {false, true}) {
    ClosingFixture f;
    EXPECT_FALSE(f.reload());
    f.app->drain();
    if (signal) {
      end_program_after_main_close(*f.app, f.close);
    } else {
      EXPECT_TRUE(f.window_manager_close());
    }
    f.app->drain();
    EXPECT_EQ(f.asked(), 1);
    finish_main_close(*f.app, *f.close, /*saved=*/true);
    f.app->drain();
    EXPECT_TRUE(f.gone()) << signal;
    EXPECT_FALSE(f.reloaded_by_the_program()) << signal;
    EXPECT_EQ(f.app->exit_code(), signal ? std::optional<int>(0) : std::nullopt);
  }
}

// No save can be awaited, so the navigation goes through directly, but locking and removing the
// sticky windows still happen.
TEST(MainWindowClose, APageThatDoesNotListenIsReloadedAtOnce) {
  ClosingFixture f;
  f.app->subscriptions().remove_view(f.app->window("main")->view_id);  // its web process ended
  EXPECT_TRUE(f.reload());
  f.app->drain();
  EXPECT_EQ(f.asked(), 0);
  EXPECT_EQ(f.locks, 1);
  EXPECT_FALSE(f.app->has_window("sticky-a"));
}

TEST(MainWindowClose, TheAnswerCommandIsTheNotebookWindowsOnly) {
  test_support::CommandFixture f;
  auto answered = f.call("main", "window_close_finish", {{"saved", true}});
  EXPECT_TRUE(answered.ok);
  EXPECT_EQ(answered.value, nullptr);
  EXPECT_TRUE(f.app->has_window("main"));  // nobody asked: nothing closes
  f.open_sticky("n1");
  auto refused = f.call("sticky-n1", "window_close_finish", {{"saved", true}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Untrusted notebook request.");
  // This call comes from the right window, so it is the text "yes" in place of a boolean that
  // makes it fail.
  EXPECT_FALSE(f.call("main", "window_close_finish", {{"saved", "yes"}}).ok);
}
