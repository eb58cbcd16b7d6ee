/*
 * Checks the order of work at exit and what a second launch does to the notebook window. At exit,
 * finish_at_exit waits for open InFlight tickets up to a limit, then saves the layout with the
 * notebook lock free. Threads with short sleeps play tasks that are late or hold the lock, and the
 * tests read afterwards what the layout saw. The event handler is tried with the notebook locked,
 * which shows which events wait for it.
 */
#include "main/run_events.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "support/command_fixture.hpp"
#include "support/temp_folder.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace std::chrono_literals;
using vellumry::test_support::CommandFixture;

namespace {

struct WrittenNotebook {
  std::vector<std::string> writes;
};

struct Layout {
  std::vector<std::string> seen_at_save;  // what the notebook held when the layout was saved
};

}  // namespace

TEST(RunEvents, ExitWaitsForANotebookTaskThatHasNotTakenTheLockYet) {
  Guarded<WrittenNotebook> notebook;
  Guarded<Layout> layout;
  InFlight in_flight;
  // A save submitted before the exit that reaches its worker only later.
  auto ticket = in_flight.enter();
  // The ticket is taken before the thread starts and moved into it, so the exit finds it open
  // while the task sleeps. It is released after the write, or the layout could be saved without
  // "vault_save".
  std::thread task([&, ticket = std::move(ticket)]() mutable {
    std::this_thread::sleep_for(50ms);
    notebook.lock()->writes.push_back("vault_save");
    ticket.release();
  });
  finish_at_exit(notebook, layout, in_flight, 10s, [&](Layout& saved) {
    // The notebook lock is free again while the layout is saved.
    auto probe = notebook.try_lock();
    EXPECT_TRUE(probe);
    if (probe) saved.seen_at_save = (*probe)->writes;
    return Status{};
  });
  task.join();
  EXPECT_EQ(layout.lock()->seen_at_save, std::vector<std::string>{"vault_save"});
}

TEST(RunEvents, ExitWaitsForTheLockHolderAndGivesUpOnTasksThatNeverEnd) {
  Guarded<WrittenNotebook> notebook;
  Guarded<Layout> layout;
  InFlight in_flight;
  auto stuck = in_flight.enter();  // a task waiting on the user, never finishing here
  // Makes sure the thread has the lock before the exit begins; otherwise the callback could read
  // the notebook ahead of the "vault_move" write.
  std::atomic<bool> holding = false;
  std::thread holder([&] {
    auto held = notebook.lock();
    holding = true;
    std::this_thread::sleep_for(50ms);
    held->writes.push_back("vault_move");
  });
  while (!holding) std::this_thread::yield();
  bool saved = false;
  // The 20 ms run out while `stuck` keeps its ticket, so the save goes ahead with a task still
  // open. The callback's own lock() waits for a holder, so it reads the write made at about 50 ms.
  finish_at_exit(notebook, layout, in_flight, 20ms, [&](Layout& l) {
    l.seen_at_save = notebook.lock()->writes;
    saved = true;
    return Status(fail("disk full"));  // a failed save is dropped
  });
  holder.join();
  EXPECT_TRUE(saved);
  EXPECT_EQ(layout.lock()->seen_at_save, std::vector<std::string>{"vault_move"});
}

namespace {
std::vector<std::string> log_after(const std::vector<std::string>& log, std::size_t from) {
  return {log.begin() + static_cast<std::ptrdiff_t>(from), log.end()};
}
}  // namespace

TEST(RunEvents, SecondLaunchBringsTheNotebookWindowForward) {
  for (bool test_mode : {false, true}) {
    CommandFixture f;
    ASSERT_TRUE(f.app->minimize("main"));
    ASSERT_TRUE(f.app->hide("main"));
    const auto from = f.app->log().size();
    on_second_instance(*f.app, test_mode, {"vellumry", "--open", "/tmp/x.md"}, "/tmp");
    // Test mode never shows the window; nothing else is opened or changed.
    const std::vector<std::string> expected =
        test_mode ? std::vector<std::string>{"unminimize main", "focus main"}
                  : std::vector<std::string>{"unminimize main", "show main", "focus main"};
    EXPECT_EQ(log_after(f.app->log(), from), expected);
    EXPECT_EQ(f.app->window_labels(), std::vector<std::string>{"main"});
  }
}

TEST(RunEvents, SecondLaunchGoesOnPastFailuresAndIgnoresAMissingWindow) {
  CommandFixture f;
  ASSERT_TRUE(f.app->minimize("main"));
  f.app->fail_operation("unminimize", "The window is busy.");
  f.app->fail_operation("show", "The window is busy.");
  const auto from = f.app->log().size();
  on_second_instance(*f.app, false, {}, "/");
  // The two failed operations leave no log entry, so the lone "focus main" shows that the later
  // step was still tried.
  EXPECT_EQ(log_after(f.app->log(), from), std::vector<std::string>{"focus main"});

  CommandFixture gone;
  ASSERT_TRUE(gone.app->destroy("main"));
  gone.app->drain();
  const auto before = gone.app->log();
  on_second_instance(*gone.app, false, {}, "/");
  EXPECT_EQ(gone.app->log(), before);
}

TEST(RunEvents, OnlyTheExitEventTouchesTheNotebook) {
  auto notebook = std::make_shared<NotebookGuard>();
  test_support::TempFolder folder;
  auto layout = std::make_shared<Guarded<sticky::StickyStore>>(sticky::load_sticky_notes(folder.path()));
  auto handler = make_run_event_handler(notebook, layout);

  // The optional lets reset() give up the lock before the end of the scope. The Exit event is
  // handled on another thread, since waiting for the lock on this one would keep it from being
  // released.
  std::optional held(notebook->lock());
  // Were either of these to wait for the notebook, it would wait forever here.
  auto early = std::async(std::launch::async, [&] {
    handler({shell::RunEventKind::Ready});
    handler({shell::RunEventKind::ExitRequested, 0});
  });
  ASSERT_EQ(early.wait_for(20s), std::future_status::ready);
  auto exit = std::async(std::launch::async, [&] { handler({shell::RunEventKind::Exit, 0}); });
  held.reset();
  ASSERT_EQ(exit.wait_for(20s), std::future_status::ready);
}
