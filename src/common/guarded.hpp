#pragma once
// A value behind its own lock: every shared member of the application state is one. The
// value is reachable only while the lock is held, through `with` or the holder `lock`
// answers. The lock type is a parameter so that a lock with another admission order can
// take std::mutex's place.
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace vellumry {

template <typename T, typename Mutex = std::mutex>
class Guarded {
 public:
  // The value with the lock held; releases it when destroyed.
  class Held {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Guarded;
    Held(std::unique_lock<Mutex> lock, T& value) : lock_(std::move(lock)), value_(&value) {}

    std::unique_lock<Mutex> lock_;
    T* value_;
  };

  template <typename... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Waits for the lock and holds it until the holder goes.
  Held lock() { return Held(std::unique_lock<Mutex>(mutex_), value_); }

  // The holder when the lock is free now, else nothing.
  std::optional<Held> try_lock() {
    std::unique_lock<Mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Held(std::move(lock), value_);
  }

  // A place in line drawn now, for a lock that admits in ticket order (TicketLock).
  auto reserve() { return mutex_.reserve(); }

  // Calls `f` with the value under the lock and answers what `f` answers. A holder that
  // failed has released the lock, and the value is used as it stands.
  template <typename F>
  decltype(auto) with(F&& f) {
    std::lock_guard<Mutex> lock(mutex_);
    return std::invoke(std::forward<F>(f), value_);
  }

 private:
  Mutex mutex_;
  T value_;
};

}  // namespace vellumry
