#include "common/ticket_lock.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace vellumry;

namespace {

// Runs `count` workers started in reverse order of their reservations; each takes the
// lock with its own reservation and records its number.
std::vector<int> run_reserved(TicketLock& lock, std::vector<TicketLock::Reservation>& reservations,
                              const std::vector<int>& numbers) {
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int i = static_cast<int>(numbers.size()) - 1; i >= 0; --i) {
    threads.emplace_back([&, i] {
      TicketLock::UseOnThisThread use(reservations[static_cast<std::size_t>(i)]);
      std::lock_guard held(lock);
      order.push_back(numbers[static_cast<std::size_t>(i)]);
    });
  }
  for (auto& thread : threads) thread.join();
  return order;
}

}  // namespace

TEST(TicketLock, ReservationsTakeTheLockInTheOrderTheyWereDrawn) {
  TicketLock lock;
  std::vector<TicketLock::Reservation> reservations;
  reservations.reserve(8);
  for (int i = 0; i < 8; ++i) reservations.push_back(lock.reserve());
  EXPECT_EQ(run_reserved(lock, reservations, {0, 1, 2, 3, 4, 5, 6, 7}), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(TicketLock, PlacesGivenUpNeverBlockTheLine) {
  TicketLock lock;
  std::vector<TicketLock::Reservation> reservations;
  reservations.reserve(4);
  for (int i = 0; i < 4; ++i) reservations.push_back(lock.reserve());
  // Give up the first and third places: one whose turn has come, one still waiting.
  reservations[0] = TicketLock::Reservation();
  reservations[2] = TicketLock::Reservation();
  std::vector<TicketLock::Reservation> left;
  left.push_back(std::move(reservations[1]));
  left.push_back(std::move(reservations[3]));
  EXPECT_EQ(run_reserved(lock, left, {1, 3}), (std::vector<int>{1, 3}));
}

TEST(TicketLock, AReservationIsUsedOnceAndOnlyByItsOwnLock) {
  TicketLock lock;
  TicketLock other;
  auto reservation = lock.reserve();
  auto later = lock.reserve();
  std::vector<int> order;
  std::thread waiting([&] {
    TicketLock::UseOnThisThread use(later);
    std::lock_guard held(lock);
    order.push_back(2);
  });
  {
    TicketLock::UseOnThisThread use(reservation);
    { std::lock_guard unrelated(other); }  // another lock does not consume it
    std::lock_guard held(lock);
    order.push_back(1);
  }
  waiting.join();
  // The reservation was used: locking again draws a new ticket instead of reusing it.
  { std::lock_guard again(lock); }
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
