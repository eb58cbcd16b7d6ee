#pragma once
// Worker threads for the command tasks. Submitting never waits: a task that blocks for
// minutes (a device-link poll, a folder picker) holds one worker, and the pool grows
// so that the other commands still find one.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "common/result.hpp"

namespace vellumry {

class TaskRuntime {
 public:
  struct Options {
    std::size_t keep_workers = 4;  // idle workers kept alive
    std::size_t max_workers = 64;  // beyond this, tasks queue until a worker frees
    std::chrono::milliseconds idle_timeout{30'000};
  };

  TaskRuntime();
  explicit TaskRuntime(Options options);
  // Stops taking tasks, lets the queued ones run and waits for the workers to end.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Queues the task and returns at once. Fails only when no worker exists and none can
  // be started; the task is then dropped unrun.
  Status submit(std::function<void()> task);

  std::size_t workers() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// Counts the tasks of one kind from their submission to their end, so that the exit can
// wait for work that was already asked for but may not have started yet.
class InFlight {
 public:
  class Ticket {
   public:
    Ticket() = default;
    explicit Ticket(InFlight* owner) : owner_(owner) {}
    Ticket(Ticket&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Ticket& operator=(Ticket&& other) noexcept;
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { release(); }
    void release();

   private:
    InFlight* owner_ = nullptr;
  };

  Ticket enter();
  // True when none is left in flight within the bound.
  bool wait_until_none(std::chrono::milliseconds bound);
  std::size_t count() const;

 private:
  friend class Ticket;
  void leave();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
};

// The process-wide runtime of the command tasks and the count of notebook tasks in
// flight; both live until the process ends.
TaskRuntime& command_runtime();
InFlight& notebook_tasks_in_flight();

}  // namespace vellumry
