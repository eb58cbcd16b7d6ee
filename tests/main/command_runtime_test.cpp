#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <thread>

#include "main/task_runtime.hpp"

using namespace vellumry;
using namespace std::chrono_literals;

TEST(CommandRuntime, BlockedTasksNeverStarveTheOthers) {
  TaskRuntime runtime({.keep_workers = 1, .max_workers = 16, .idle_timeout = 50ms});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Three tasks that wait as long as a device-link poll or a folder picker would.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(runtime.submit([released] { released.wait(); }));

  std::latch others(10);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(runtime.submit([&others] { others.count_down(); }));
  others.wait();  // would hang if the blocked tasks held every worker
  EXPECT_LE(runtime.workers(), 16u);
  release.set_value();
}

TEST(CommandRuntime, AtTheWorkerLimitTasksQueueAndStillRun) {
  std::atomic<int> ran = 0;
  {
    TaskRuntime runtime({.keep_workers = 0, .max_workers = 2, .idle_timeout = 20ms});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(runtime.submit([released, &ran] {
        released.wait();
        ++ran;
      }));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(runtime.submit([&ran] { ++ran; }));
    EXPECT_EQ(runtime.workers(), 2u);
    release.set_value();
  }  // the runtime's end runs what is still queued
  EXPECT_EQ(ran, 7);
}

TEST(CommandRuntime, InFlightCountsFromSubmissionToTheEndOfTheTask) {
  InFlight in_flight;
  EXPECT_TRUE(in_flight.wait_until_none(0ms));
  auto ticket = in_flight.enter();
  EXPECT_FALSE(in_flight.wait_until_none(10ms));  // bounded: gives up
  std::thread finisher([ticket = std::move(ticket)]() mutable {
    std::this_thread::sleep_for(20ms);
    ticket.release();
  });
  EXPECT_TRUE(in_flight.wait_until_none(10s));
  finisher.join();
  EXPECT_EQ(in_flight.count(), 0u);
}
