/*
 * Serves tickets in number order: a thread holds the lock while the serving number equals its
 * ticket, and unlocking moves that number on. A reservation carries a ticket drawn earlier, and a
 * thread-local pointer lets lock() find it. Counters and abandoned tickets change only under the
 * inner mutex.
 */
#include "common/ticket_lock.hpp"

#include <utility>

namespace vellumry {
namespace {

thread_local TicketLock::Reservation* reserved_on_this_thread = nullptr;

}  // namespace

TicketLock::Reservation::Reservation(Reservation&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), ticket_(other.ticket_) {}

TicketLock::Reservation& TicketLock::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    give_up();
    owner_ = std::exchange(other.owner_, nullptr);
    ticket_ = other.ticket_;
  }
  return *this;
}

void TicketLock::Reservation::give_up() {
  // Clearing the owner first means a ticket is given up once at most.
  if (auto* owner = std::exchange(owner_, nullptr)) owner->abandon(ticket_);
}

TicketLock::UseOnThisThread::UseOnThisThread(Reservation& reservation)
    : previous_(std::exchange(reserved_on_this_thread, &reservation)) {}

TicketLock::UseOnThisThread::~UseOnThisThread() { reserved_on_this_thread = previous_; }

TicketLock::Reservation TicketLock::reserve() {
  std::lock_guard guard(mutex_);
  return Reservation(this, next_++);
}

void TicketLock::lock() {
  std::unique_lock guard(mutex_);
  Ticket ticket;
  Reservation* reserved = reserved_on_this_thread;
  // A reservation for another lock is left untouched, and a new ticket is drawn.
  if (reserved && reserved->owner_ == this) {
    ticket = reserved->ticket_;
    reserved->owner_ = nullptr;  // used: nothing to give up later
  } else {
    ticket = next_++;
  }
  turn_.wait(guard, [&] { return serving_ == ticket; });
}

bool TicketLock::try_lock() {
  std::lock_guard guard(mutex_);
  // Equal counters mean that no ticket is outstanding.
  if (serving_ != next_) return false;
  ++next_;
  return true;
}

void TicketLock::unlock() {
  std::lock_guard guard(mutex_);
  advance_locked();
}

void TicketLock::advance_locked() {
  ++serving_;
  while (abandoned_.erase(serving_) > 0) ++serving_;
  // Each waiter waits for its own number, so all must wake to find the one whose turn it is.
  turn_.notify_all();
}

void TicketLock::abandon(Ticket ticket) {
  std::lock_guard guard(mutex_);
  // Its turn has come but nobody holds the lock with it: pass the turn on.
  if (ticket == serving_) {
    advance_locked();
  } else {
    abandoned_.insert(ticket);
  }
}

}  // namespace vellumry
