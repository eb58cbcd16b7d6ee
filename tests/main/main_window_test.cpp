/*
 * Checks what the main window's set-up installs: the window itself, the navigation guard, the page
 * load and resize handlers and the handle kept in the shared cell. The fixture runs the set-up
 * through a fake shell and counts calls of the lock and watcher callbacks, and the tests then
 * navigate, resize or close and read the resulting window state, events and log. Removal of sticky
 * windows shows only after drain(). The last two tests build the shell themselves, for an already
 * filled cell and for a set-up that fails.
 */
#include "main/main_window.hpp"

#include <gtest/gtest.h>

#include "support/app_context.hpp"
#include "support/fake_shell.hpp"

using namespace vellumry;
using namespace vellumry::shell;

namespace {

// No close state is passed and no page subscribes here, so closes and reloads take effect without
// waiting for a save. Test mode is chosen by handing the set-up a test folder.
struct MainWindowFixture {
  explicit MainWindowFixture(bool test_mode = false) {
    ShellConfig config;
    config.context = test_support::test_app_context();
    config.setup = setup_main_window(MainWindowSetup{"/tmp/webview", std::nullopt, cell, [this] { ++locks; },
                                                     [this](const std::shared_ptr<App>&) -> Status {
                                                       ++watchers;
                                                       return {};
                                                     },
                                                     test_mode ? platform::TestFolder("/tmp/test") : std::nullopt});
    shell = std::make_unique<FakeShell>(std::move(config));
    // A failed run becomes -1, so a test can tell it from the normal exit code 0.
    exit_code = shell->run([](const RunEvent&) {}).value_or(-1);
    app = shell->fake();
  }

  std::shared_ptr<AppHandleCell> cell = std::make_shared<AppHandleCell>();
  // Both counters are written by callbacks that captured this; they are declared before the shell
  // that holds those callbacks and so outlive it.
  int locks = 0;
  int watchers = 0;
  int exit_code = -1;
  std::unique_ptr<FakeShell> shell;
  std::shared_ptr<FakeApp> app;
};

}  // namespace

// The cell must be filled and the watcher started exactly once by the time the run returns. The
// page's first load passes the same window but must not count as a reload.
TEST(MainWindow, SetupCreatesTheFramelessWindowAndStartsTheWatcher) {
  MainWindowFixture f;
  EXPECT_EQ(f.exit_code, 0);
  EXPECT_TRUE(f.cell->filled());
  EXPECT_EQ(f.watchers, 1);
  auto main = f.app->window("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->spec.title, "Vellumry");
  EXPECT_EQ(main->spec.width, 1480);
  EXPECT_EQ(main->spec.height, 950);
  EXPECT_EQ(main->spec.min_size, (std::pair{760, 560}));
  EXPECT_FALSE(main->spec.decorations);
  EXPECT_TRUE(main->visible);
  EXPECT_EQ(main->url, "vellumry://localhost/index.html");
  EXPECT_EQ(f.locks, 0) << "the first load locks nothing";
}

// Checked twice because a finished page load normally shows the window; in test mode the second
// load must leave it hidden as well.
TEST(MainWindow, TestModeKeepsTheWindowHiddenAfterLoads) {
  MainWindowFixture f(/*test_mode=*/true);
  EXPECT_FALSE(f.app->window("main")->visible);
  f.app->navigate("main", "vellumry://localhost/index.html");
  EXPECT_FALSE(f.app->window("main")->visible);
}

// Hiding first is what gives the check its meaning, since the window is already visible after the
// set-up.
TEST(MainWindow, PageLoadShowsAWindowThatWasHidden) {
  MainWindowFixture f;
  ASSERT_TRUE(f.app->hide("main"));
  f.app->navigate("main", "vellumry://localhost/index.html");
  EXPECT_TRUE(f.app->window("main")->visible);
}

// Allowed targets lie on the application's own scheme and host, and going to one replaces the
// page, so the notebook is locked once. A refused target leaves the page in place and must not
// lock anything.
TEST(MainWindow, NavigationGuard) {
  struct Case {
    const char* target;
    bool allowed;
    int locks;  // after the first load
  };
  const Case cases[] = {
      {"vellumry://localhost/index.html", true, 1},  // a reload locks the notebook
      {"vellumry://localhost/other.html", true, 1},
      {"https://example.com/", false, 0},  // opened outside, refused
      {"mailto:someone@example.com", false, 0},
      {"https://vellumry.localhost/index.html", false, 0},  // the localhost form is never loaded
      {"not a url", false, 0},
  };
  for (const auto& c : cases) {
    // A new fixture for each case starts the lock count at 0; a shared one would add up the locks
    // of earlier rows.
    MainWindowFixture f;
    EXPECT_EQ(f.app->navigate("main", c.target), c.allowed) << c.target;
    EXPECT_EQ(f.locks, c.locks) << c.target;
  }
}

// Sticky windows are picked by the "sticky-" label prefix: sticky-abc goes, while update and main
// remain.
TEST(MainWindow, ReloadDestroysStickyWindowsButNotOthers) {
  MainWindowFixture f;
  ASSERT_TRUE(f.app->create_window({.label = "sticky-abc", .url = "index.html"}));
  ASSERT_TRUE(f.app->create_window({.label = "update", .url = "index.html"}));
  f.app->navigate("main", "vellumry://localhost/index.html");
  // Destruction is queued during the navigation, so the windows are looked up only after the queue
  // has run.
  f.app->drain();
  EXPECT_FALSE(f.app->has_window("sticky-abc"));
  EXPECT_TRUE(f.app->has_window("update"));
  EXPECT_TRUE(f.app->has_window("main"));
}

TEST(MainWindow, ResizeEmitsTheMaximisedStateEveryTime) {
  MainWindowFixture f;
  ASSERT_TRUE(f.app->maximize("main"));
  ASSERT_TRUE(f.app->unmaximize("main"));
  auto events = f.app->emitted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "window:maximized");
  // No label means the event goes to all windows and not to main alone.
  EXPECT_FALSE(events[0].label);
  // The payload is the new state itself, true after maximising and false after restoring, in the
  // order of the two calls.
  EXPECT_EQ(events[0].payload, true);
  EXPECT_EQ(events[1].payload, false);
}

// Nothing listens for the close request, so it goes through at once, and the sticky windows must
// not be left behind without their notebook.
TEST(MainWindow, ClosingTheMainWindowDestroysTheStickyWindows) {
  MainWindowFixture f;
  ASSERT_TRUE(f.app->create_window({.label = "sticky-a", .url = "index.html"}));
  ASSERT_TRUE(f.app->create_window({.label = "sticky-b", .url = "index.html"}));
  ASSERT_TRUE(f.app->request_close("main"));
  f.app->drain();
  EXPECT_TRUE(f.app->window_labels().empty());
  auto log = f.app->log();
  EXPECT_NE(std::find(log.begin(), log.end(), "destroy sticky-a"), log.end());
}

// The set-up may run with a cell that already holds a handle. It must not replace it, so the cell
// still gives the earlier shell's app after the second run.
TEST(MainWindow, AFilledCellKeepsItsHandle) {
  auto cell = std::make_shared<AppHandleCell>();
  ShellConfig first;
  first.context = test_support::test_app_context();
  FakeShell earlier(std::move(first));
  cell->fill(earlier.app());
  ShellConfig config;
  config.context = test_support::test_app_context();
  // The lock and watcher callbacks are left empty here, which the set-up has to accept.
  config.setup = setup_main_window(MainWindowSetup{"/tmp/webview", std::nullopt, cell, {}, {}});
  FakeShell shell(std::move(config));
  shell.run([](const RunEvent&) {});
  EXPECT_EQ(cell->get(), earlier.app());
}

// A watcher that cannot start stops the whole run: its text comes back unchanged as the error, and
// the event callback is not called even once.
TEST(MainWindow, AFailedSetUpComesBackAsItsTextWithNoRunEvents) {
  ShellConfig config;
  config.context = test_support::test_app_context();
  config.setup = setup_main_window(MainWindowSetup{
      "/tmp/webview", std::nullopt, std::make_shared<AppHandleCell>(), {}, [](const std::shared_ptr<App>&) -> Status {
        return fail("The session lock watcher could not start.");
      }});
  FakeShell shell(std::move(config));
  int run_events = 0;
  auto ran = shell.run([&](const RunEvent&) { ++run_events; });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "The session lock watcher could not start.");
  EXPECT_EQ(run_events, 0);
}
