/*
 * Drives the delayed release by hand: the fixture's run_delayed() runs the waiting work at once,
 * so no test sleeps through the quiet time. The second test swaps in a task sink that collects
 * tasks, and runs each one itself. The labels its hook records then show which tasks counted as
 * notebook work.
 */
#include "main/quiet_release.hpp"

#include <gtest/gtest.h>

#include "support/command_fixture.hpp"

using namespace vellumry;
using vellumry::test_support::CommandFixture;

TEST(QuietRelease, ReleasesOnceAfterTheLastOfCloseWorkAndAgainAfterLaterWork) {
  int releases = 0;
  QuietRelease release(std::chrono::seconds(2), [&] { ++releases; });
  CommandFixture f;

  release.after_work(*f.app);
  release.after_work(*f.app);
  release.after_work(*f.app);
  f.app->run_delayed();
  EXPECT_EQ(releases, 1) << "the calls that a later one followed within the quiet time release nothing";

  release.after_work(*f.app);
  f.app->run_delayed();
  EXPECT_EQ(releases, 2);
}

TEST(QuietRelease, FollowsEveryNotebookTaskAndNoOtherTask) {
  std::vector<std::function<void()>> tasks;
  std::vector<std::string> after;
  TaskSink sink{[&](std::function<void()> task) -> Status {
                  tasks.push_back(std::move(task));
                  return {};
                },
                nullptr, [&](const shell::CallingWindow& window) { after.push_back(window.label); }};
  CommandFixture f(sink);
  for (const char* command : {"vault_folder", "update_check", "vault_security"}) {
    auto answer = f.app->invoke("main", command);
    ASSERT_EQ(tasks.size(), 1u) << command;
    tasks.front()();
    tasks.clear();
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready) << command;
  }
  // Three tasks ran but two labels arrive: vault_folder and vault_security count, update_check
  // does not.
  EXPECT_EQ(after, (std::vector<std::string>{"main", "main"}));
}
