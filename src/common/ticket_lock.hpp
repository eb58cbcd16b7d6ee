#pragma once
// A mutex that lets its waiters in strictly in the order of their tickets. A caller can
// draw its ticket early (when a command arrives) and use it later on another thread
// (when a worker runs the command), so that commands take the lock in arrival order
// even when their threads reach it in another.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace vellumry {

class TicketLock {
 public:
  using Ticket = std::uint64_t;

  // A place in line. It is used by the first lock() on a thread that runs it under
  // UseOnThisThread; a place never used is given up when the reservation ends.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation() { give_up(); }

   private:
    friend class TicketLock;
    Reservation(TicketLock* owner, Ticket ticket) : owner_(owner), ticket_(ticket) {}
    void give_up();
    TicketLock* owner_ = nullptr;
    Ticket ticket_ = 0;
  };

  // While it lives, the next lock() of this lock on this thread takes `reservation`'s place.
  class UseOnThisThread {
   public:
    explicit UseOnThisThread(Reservation& reservation);
    ~UseOnThisThread();
    UseOnThisThread(const UseOnThisThread&) = delete;
    UseOnThisThread& operator=(const UseOnThisThread&) = delete;

   private:
    Reservation* previous_;
  };

  TicketLock() = default;
  TicketLock(const TicketLock&) = delete;
  TicketLock& operator=(const TicketLock&) = delete;

  // Draws the next ticket now.
  Reservation reserve();

  // Waits for this thread's reserved place, or for a ticket drawn now.
  void lock();
  void unlock();
  // Takes the lock only when nobody holds it and nobody is in line.
  bool try_lock();

 private:
  void advance_locked();
  void abandon(Ticket ticket);

  std::mutex mutex_;
  std::condition_variable turn_;
  Ticket next_ = 0;
  Ticket serving_ = 0;
  std::set<Ticket> abandoned_;
};

}  // namespace vellumry
