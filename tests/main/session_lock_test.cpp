/*
 * Checks how the notebook is closed when the session locks. lock_notebook_for_session locks it,
 * reads the status under the same lock, then destroys the sticky windows and sends one event if
 * the notebook is encrypted or unreadable. let_page_lock_first sends a request to the notebook
 * window and waits, up to a limit, for the status to become locked. The watcher test captures the
 * callback handed to the starter, so it can deliver session events itself.
 */
#include "main/session_lock.hpp"

#include <gtest/gtest.h>

#include <future>

#include "support/command_fixture.hpp"

using namespace vellumry;
using vellumry::test_support::CommandFixture;

namespace {

struct LockableNotebook {
  bool unlocked = true;
  int locks = 0;
};

struct Outcome {
  bool windows_destroyed;
  bool event_sent;
};

// One session lock over a notebook whose status read answers `status`.
Outcome lock_with_status(const Result<vault::SecurityStatus>& status) {
  CommandFixture f;
  f.open_sticky("a");
  f.open_sticky("b");
  Guarded<LockableNotebook> notebook;
  bool lock_held_while_reading = false;
  lock_notebook_for_session(
      *f.app, notebook,
      [](LockableNotebook& n) {
        n.unlocked = false;
        ++n.locks;
      },
      [&](LockableNotebook& n) -> Result<vault::SecurityStatus> {
        EXPECT_FALSE(n.unlocked) << "the status is read after the lock";
        // The probe runs on another thread, because a std::mutex may not be tried by the thread
        // that already holds it. It gets no value while the lock is held, hence the negation on
        // the next line.
        auto other_thread = std::async(std::launch::async, [&] { return notebook.try_lock().has_value(); });
        lock_held_while_reading = !other_thread.get();
        return status;
      });
  EXPECT_EQ(notebook.lock()->locks, 1);
  EXPECT_TRUE(lock_held_while_reading);
  EXPECT_TRUE(notebook.try_lock().has_value()) << "the notebook lock is released at the end";
  f.app->drain();
  const bool destroyed = !f.app->has_window("sticky-a") && !f.app->has_window("sticky-b");
  EXPECT_TRUE(f.app->has_window("main"));
  const auto events = f.app->emitted();
  EXPECT_LE(events.size(), 1u);
  if (!events.empty()) {
    EXPECT_FALSE(events[0].label) << "sent to every page";
    EXPECT_EQ(events[0].event, "vault:locked");
    EXPECT_EQ(events[0].payload, nullptr);
  }
  // The sticky layout keeps the windows it lost.
  EXPECT_EQ(f.state->stickies->lock()->stickies.size(), 2u);
  return {destroyed, !events.empty()};
}

}  // namespace

TEST(SessionLock, EncryptedOrUnreadableNotebooksCloseStickiesAndTellThePages) {
  struct Case {
    const char* name;
    Result<vault::SecurityStatus> status;
    bool closes;
  };
  // A status that cannot be read is handled like an encrypted one, as nothing shows the notebook
  // to be plain. The plain one is locked as well, but keeps its windows and gets no event.
  const Case cases[] = {
      {"encrypted", vault::SecurityStatus{.enabled = true, .locked = true}, true},
      {"unreadable", fail("Permission denied (os error 13)"), true},
      {"plain", vault::SecurityStatus{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = lock_with_status(c.status);
    EXPECT_EQ(outcome.windows_destroyed, c.closes);
    EXPECT_EQ(outcome.event_sent, c.closes);
  }
}

TEST(SessionLock, AnOpenEncryptedNotebooksPageIsAskedToSaveAndLockFirst) {
  struct Case {
    const char* name;
    vault::SecurityStatus status;
    bool page_locks;  // the page answers by locking the notebook
    bool asked;
  };
  const Case cases[] = {
      {"encrypted, the page locks", {.enabled = true, .locked = false}, true, true},
      {"encrypted, no answer", {.enabled = true, .locked = false}, false, true},
      {"already locked", {.enabled = true, .locked = true}, false, false},
      {"plain", {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    Guarded<vault::SecurityStatus> notebook(c.status);
    std::thread page;
    if (c.page_locks) {
      // The thread changes the status after it has seen the request, so the lock is an answer to
      // it and not a state found at the start.
      page = std::thread([&] {
        while (f.app->emitted().empty()) std::this_thread::yield();
        notebook.lock()->locked = true;  // its save, then vault_lock
      });
    }
    // With an answer coming, the limit is five minutes, so the locked status is what ends the
    // wait. Without one, 20 ms keep the run to the limit short.
    let_page_lock_first(
        *f.app, notebook, [](vault::SecurityStatus& s) -> Result<vault::SecurityStatus> { return s; },
        c.page_locks ? std::chrono::minutes(5) : std::chrono::milliseconds(20), std::chrono::milliseconds(1));
    if (page.joinable()) page.join();
    const auto events = f.app->emitted();
    EXPECT_EQ(events.size(), c.asked ? 1u : 0u);
    if (!events.empty()) {
      EXPECT_EQ(events[0].label, std::optional<std::string>("main"));
      EXPECT_EQ(events[0].event, kLockRequestEvent);
    }
  }
}

TEST(SessionLock, TheFirstCallbackStaysAndOneWatcherStarts) {
  SessionCallbackSlot slot;
  int starts = 0;
  std::function<void()> deliver;
  // Keeps the callback without starting a real watcher; `deliver` then plays the part of the
  // session event.
  auto starter = [&](std::function<void()> on_event) -> Status {
    ++starts;
    deliver = std::move(on_event);
    return {};
  };
  std::vector<std::string> calls;
  ASSERT_TRUE(watch_session_events_with(
      slot, [&] { calls.push_back("first"); }, starter));
  ASSERT_TRUE(watch_session_events_with(
      slot, [&] { calls.push_back("second"); }, starter));
  EXPECT_EQ(starts, 1);
  deliver();
  deliver();  // a lock followed by a suspend runs the callback twice
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "first"}));

  // This slot is fresh, since the first already has its watcher and would not call a starter
  // again.
  SessionCallbackSlot other;
  auto refused = watch_session_events_with(
      other, [] {}, [](std::function<void()>) -> Status { return fail("The session lock watcher could not start."); });
  EXPECT_FALSE(refused);
}
