/*
 * Checks how a command name finds its table entry and where the call then runs: at once on the
 * caller's side, or as a task given to a sink. Most tests pass a recording sink to the fixture, so
 * a submitted task stays put until the test runs it by hand. That makes visible whether an answer
 * was ready before its task ran, and how long the count of notebook work is held. The expected
 * names and routes are written out here, so a change to the command table has to be repeated in
 * these lists.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "main/dispatcher.hpp"
#include "support/command_fixture.hpp"

using namespace vellumry;
using vellumry::test_support::CommandFixture;

namespace {

// Commands that must be answered without a task. The route check compares in both directions, so a
// command that moves to or from the inline route fails until this set follows.
const std::set<std::string> kInline = {"window_minimize", "window_toggle_maximize", "window_maximized",
                                       "window_drag",     "window_close",           "sticky_drag",
                                       "update_status",   "window_close_finish",    "sticky_flushed"};

// Written out and not derived from command_table(), as a list taken from the table could not show
// that an entry was lost or added.
const std::vector<std::string> kAll = {"vault_load",
                                       "vault_save",
                                       "vault_folder",
                                       "vault_reveal",
                                       "vault_security",
                                       "vault_encrypt",
                                       "vault_unlock",
                                       "vault_lock",
                                       "vault_password",
                                       "vault_cleanup",
                                       "vault_backup",
                                       "vault_archive",
                                       "vault_choose_location",
                                       "vault_move",
                                       "update_startup",
                                       "update_status",
                                       "update_check",
                                       "update_download",
                                       "update_queue",
                                       "update_install",
                                       "update_ready",
                                       "link_start",
                                       "link_wait",
                                       "link_reopen",
                                       "link_cancel",
                                       "sticky_open",
                                       "sticky_restore",
                                       "sticky_send",
                                       "sticky_forget",
                                       "sticky_flush",
                                       "sticky_ready",
                                       "sticky_edit",
                                       "sticky_reveal",
                                       "sticky_close",
                                       "sticky_pin",
                                       "sticky_pinned",
                                       "sticky_drag",
                                       "sticky_flushed",
                                       "window_minimize",
                                       "window_toggle_maximize",
                                       "window_maximized",
                                       "window_drag",
                                       "window_close",
                                       "window_close_finish"};

// Keeps submitted tasks instead of running them, so a test sees where each call went.
struct Recorder {
  // Tasks stay here unrun. A task also holds its share of the notebook count until it is
  // destroyed, so clearing this list is part of what the tests observe.
  std::vector<std::function<void()>> tasks;
  InFlight notebook;
  // The sink points back into this object, both through the captured this and through the
  // counter's address. The tests therefore declare the recorder before the fixture, so that it is
  // destroyed after it.
  TaskSink sink() {
    return {[this](std::function<void()> task) -> Status {
              tasks.push_back(std::move(task));
              return {};
            },
            &notebook};
  }
};

}  // namespace

TEST(DispatcherRouting, KnowsExactlyTheProgramsCommands) {
  std::set<std::string> names;
  for (const auto& entry : command_table()) {
    names.insert(std::string(entry.name));
    EXPECT_EQ(entry.route == CommandRoute::Inline, kInline.contains(std::string(entry.name))) << entry.name;
    // The notebook mark must agree with the vault_ prefix both ways: an unmarked vault command
    // fails, and so does a marked command of another family.
    EXPECT_EQ(entry.notebook, entry.name.starts_with("vault_")) << entry.name;
  }
  // Equality of the sets reports a missing command as well as an extra one; the loop after it
  // checks that lookup by name finds the same commands.
  EXPECT_EQ(names, std::set<std::string>(kAll.begin(), kAll.end()));
  for (const auto& name : kAll) EXPECT_NE(find_command(name), nullptr) << name;
}

TEST(DispatcherRouting, DeclinesNearMissNamesWithoutRunningAnything) {
  Recorder recorder;
  CommandFixture f(recorder.sink());
  // The length is given because "vault_load" has 10 characters and the NUL is the 11th. Without it
  // the string would end at the NUL and become a valid name.
  const std::string embedded_nul("vault_load\0", 11);
  for (const std::string& name : {std::string("vault_Load"), std::string("vault_load "), std::string("vault_loa"),
                                  std::string(""), std::string("VAULT_LOAD"), std::string(" window_close"),
                                  std::string("window_close_"), embedded_nul, std::string("vault")}) {
    auto outcome = f.call("main", name);
    EXPECT_FALSE(outcome.ok) << name;
    EXPECT_EQ(outcome.value, shell::command_not_found_text(name)) << name;
  }
  // An unknown name must be answered before anything reaches the sink, and the log may hold just
  // the window the fixture made.
  EXPECT_TRUE(recorder.tasks.empty());
  EXPECT_EQ(f.app->log(), std::vector<std::string>{"create main"});
}

// Goes through every command with a sink that runs nothing, so a future that is ready at once can
// only have been answered inline.
TEST(DispatcherRouting, InlineCommandsAnswerAtOnceAndTaskCommandsAnswerFromTheirTask) {
  Recorder recorder;
  CommandFixture f(recorder.sink());
  for (const auto& name : kAll) {
    recorder.tasks.clear();
    auto answer = f.app->invoke("main", name);
    // A wait of zero seconds polls the future. Waiting for the answer here would block for good on
    // a task command, because its task has not run.
    const bool answered_at_once = answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (kInline.contains(name)) {
      EXPECT_TRUE(answered_at_once) << name;
      EXPECT_TRUE(recorder.tasks.empty()) << name;
      continue;
    }
    EXPECT_FALSE(answered_at_once) << name;
    ASSERT_EQ(recorder.tasks.size(), 1u) << name;
    // The count is raised at submission and not when the task starts, so work still waiting in a
    // queue is already counted.
    EXPECT_EQ(recorder.notebook.count(), name.starts_with("vault_") ? 1u : 0u) << name;
    // No arguments were passed, so some commands answer with an argument error. The test asks only
    // that an answer arrives, not that it is a success.
    recorder.tasks.front()();
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready) << name;
    recorder.tasks.clear();  // the task's end releases its notebook count
    EXPECT_EQ(recorder.notebook.count(), 0u) << name;
  }
}

// If the sink refuses, no task exists that could fulfil the answer, so the dispatcher has to pass
// on the sink's error itself. Otherwise the page would wait for ever.
TEST(DispatcherRouting, ATaskThatCannotBeSubmittedIsStillAnswered) {
  TaskSink refusing{[](std::function<void()>) -> Status { return fail("No worker thread could be started."); },
                    nullptr};
  CommandFixture f(refusing);
  auto outcome = f.call("main", "vault_load");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.value, "No worker thread could be started.");
}

// Uses the fixture without a sink of its own, so the call travels the registered route to its end;
// the refusal text proves that the body was reached.
TEST(DispatcherRouting, TheRegisteredHandlerRunsTasksOnWorkers) {
  CommandFixture f;
  f.open_sticky("n1");
  // A sticky window asking for a notebook command reaches the body's caller check.
  auto outcome = f.call("sticky-n1", "vault_folder");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.value, "Untrusted notebook request.");
}
