#include "main/task_runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vellumry {

struct TaskRuntime::Shared {
  Options options;
  mutable std::mutex mutex;
  std::condition_variable work;     // a task was queued, or the runtime stops
  std::condition_variable settled;  // a worker ended
  std::deque<std::function<void()>> queue;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

namespace {

void worker_loop(std::shared_ptr<TaskRuntime::Shared> shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    while (shared->queue.empty() && !shared->stopping) {
      ++shared->idle;
      auto woke = shared->work.wait_for(lock, shared->options.idle_timeout);
      --shared->idle;
      if (woke == std::cv_status::timeout && shared->queue.empty() && shared->threads > shared->options.keep_workers) {
        --shared->threads;
        shared->settled.notify_all();
        return;
      }
    }
    if (shared->queue.empty()) {  // stopping, and nothing left to run
      --shared->threads;
      shared->settled.notify_all();
      return;
    }
    {
      auto task = std::move(shared->queue.front());
      shared->queue.pop_front();
      lock.unlock();
      task();
      // The task and what it captured are released before the worker counts as free.
    }
    lock.lock();
  }
}

}  // namespace

TaskRuntime::TaskRuntime() : TaskRuntime(Options{}) {}

TaskRuntime::TaskRuntime(Options options) : shared_(std::make_shared<Shared>()) {
  if (options.max_workers == 0) options.max_workers = 1;
  shared_->options = options;
}

TaskRuntime::~TaskRuntime() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->work.notify_all();
  shared_->settled.wait(lock, [&] { return shared_->threads == 0; });
}

Status TaskRuntime::submit(std::function<void()> task) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->stopping) return fail("The command runtime has stopped.");
  shared_->queue.push_back(std::move(task));
  // Every queued task needs a worker of its own: idle ones first, then a new one.
  if (shared_->queue.size() > shared_->idle && shared_->threads < shared_->options.max_workers) {
    try {
      std::thread(worker_loop, shared_).detach();
      ++shared_->threads;
      return {};
    } catch (const std::system_error& error) {
      if (shared_->threads == 0) {
        shared_->queue.pop_back();
        return fail("No worker thread could be started for the command: " + std::string(error.what()) + ".");
      }
      // The workers already running will reach the task.
    }
  }
  shared_->work.notify_one();
  return {};
}

std::size_t TaskRuntime::workers() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->threads;
}

InFlight::Ticket& InFlight::Ticket::operator=(Ticket&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

void InFlight::Ticket::release() {
  if (auto* owner = std::exchange(owner_, nullptr)) owner->leave();
}

InFlight::Ticket InFlight::enter() {
  std::lock_guard lock(mutex_);
  ++count_;
  return Ticket(this);
}

void InFlight::leave() {
  std::lock_guard lock(mutex_);
  --count_;
  if (count_ == 0) changed_.notify_all();
}

bool InFlight::wait_until_none(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, bound, [&] { return count_ == 0; });
}

std::size_t InFlight::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

TaskRuntime& command_runtime() {
  // Never destroyed: tasks may still run while static objects are torn down at exit.
  static auto* runtime = new TaskRuntime();
  return *runtime;
}

InFlight& notebook_tasks_in_flight() {
  static auto* in_flight = new InFlight();
  return *in_flight;
}

}  // namespace vellumry
