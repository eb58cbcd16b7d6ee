/*
 * Runs the window commands through a fixture that calls a command as a named window and returns an
 * outcome with ok and value. Effects are then read from the shell app behind it: its log, its
 * window state and its event handler. Closing is split in two, as the command queues it and
 * drain() carries it out. Failures are set up on the app by operation name and come back as the
 * outcome's value.
 */
#include <gtest/gtest.h>

#include "support/command_fixture.hpp"

using namespace vellumry;
using vellumry::test_support::CommandFixture;

TEST(WindowCommands, ToggleMaximizeAndTheMaximizedQueryAgree) {
  CommandFixture f;
  auto maximized = [&] { return f.call("main", "window_maximized").value; };
  EXPECT_EQ(maximized(), false);
  // The extra argument has no effect: the toggle succeeds as it does below without arguments.
  auto first = f.call("main", "window_toggle_maximize", {{"ignored", true}});
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.value, nullptr);
  EXPECT_EQ(maximized(), true);
  EXPECT_EQ(f.call("main", "window_toggle_maximize").value, nullptr);
  EXPECT_EQ(maximized(), false);
  // The three queries leave no entry here, so reading the state is not logged as an operation.
  EXPECT_EQ(f.app->log(), (std::vector<std::string>{"create main", "maximize main", "unmaximize main"}));
}

TEST(WindowCommands, EachCommandAsksForItsOperationOnTheCallingWindow) {
  CommandFixture f;
  bool close_requested = false;
  // The handler has to be in place before the commands run, since it is what shows when the close
  // request is delivered.
  ASSERT_TRUE(f.app->set_window_event_handler("main", [&](shell::WindowEventInfo& event) {
    if (event.kind == shell::WindowEvent::CloseRequested) close_requested = true;
  }));
  for (const char* command : {"window_minimize", "window_drag", "window_close"}) {
    auto outcome = f.call("main", command);
    EXPECT_TRUE(outcome.ok) << command;
    EXPECT_EQ(outcome.value, nullptr) << command;
  }
  EXPECT_TRUE(f.app->window("main")->minimized);
  EXPECT_EQ(f.app->window("main")->drags, 1);
  // The close was only queued: the window is still there when the call is answered.
  EXPECT_FALSE(close_requested);
  EXPECT_TRUE(f.app->has_window("main"));
  // Draining delivers the queued request to the handler and then removes the window, so minimized
  // and drags must be read before this.
  f.app->drain();
  EXPECT_TRUE(close_requested);
  EXPECT_FALSE(f.app->has_window("main"));
}

TEST(WindowCommands, RefusedCallersLeaveEveryWindowAlone) {
  CommandFixture f;
  f.open_sticky("n1");
  // Taken after the sticky window opens, so that its creation is part of the expected log.
  const auto before = f.app->log();
  for (const char* command :
       {"window_minimize", "window_toggle_maximize", "window_maximized", "window_drag", "window_close"}) {
    auto outcome = f.call("sticky-n1", command);
    EXPECT_FALSE(outcome.ok) << command;
    EXPECT_EQ(outcome.value, "Untrusted notebook request.") << command;
  }
  // A close is queued rather than done at once, so the log is compared after draining; otherwise a
  // wrongly accepted window_close could go unnoticed.
  f.app->drain();
  EXPECT_EQ(f.app->log(), before);
  EXPECT_FALSE(f.app->window("main")->maximized);
}

TEST(WindowCommands, ShellFailuresAnswerTheShellsText) {
  CommandFixture f;
  // The failure is set once and both calls below meet it. The toggle fails with it too because it
  // reads the current state before choosing between maximize and unmaximize.
  f.app->fail_operation("is_maximized", "The window state cannot be read.");
  EXPECT_EQ(f.call("main", "window_toggle_maximize").value, "The window state cannot be read.");
  EXPECT_EQ(f.call("main", "window_maximized").value, "The window state cannot be read.");
  EXPECT_FALSE(f.app->window("main")->maximized);  // a failed query changes nothing

  struct Case {
    const char* op;
    const char* command;
  };
  for (auto [op, command] :
       {Case{"minimize", "window_minimize"}, Case{"drag", "window_drag"}, Case{"close", "window_close"}}) {
    // The text is built from the operation, for example "No drag.", so an answer carrying another
    // operation's failure would not match.
    f.app->fail_operation(op, std::string("No ") + op + ".");
    auto outcome = f.call("main", command);
    EXPECT_FALSE(outcome.ok) << command;
    EXPECT_EQ(outcome.value, std::string("No ") + op + ".");
  }
}
