#pragma once
// Notices the moments when the notebook must lock itself: logind's Lock signal for this
// session, logind's PrepareForSleep(true) (held back by a delay inhibitor until the
// callback has run), and the session bus screen saver's ActiveChanged(true).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace vellumry::platform {

class SessionWatcher {
 public:
  struct Options {
    // D-Bus addresses; absent: the system bus and the session bus of this login.
    std::optional<std::string> system_bus_address;
    std::optional<std::string> session_bus_address;
    // Told one sentence for each source that cannot be watched; default: standard error.
    std::function<void(const std::string&)> report;
  };

  // Starts the watcher thread, which calls `on_lock` on itself and waits for it to
  // return. Fails only when the thread cannot be started; a bus or service that cannot
  // be reached is reported and the other sources are still watched.
  static Result<std::unique_ptr<SessionWatcher>> start(std::function<void()> on_lock);
  static Result<std::unique_ptr<SessionWatcher>> start(std::function<void()> on_lock, Options options);

  // Stops watching and waits for the thread.
  ~SessionWatcher();
  SessionWatcher(const SessionWatcher&) = delete;
  SessionWatcher& operator=(const SessionWatcher&) = delete;

  // True once every source that could be reached is subscribed to.
  bool wait_ready(std::chrono::milliseconds bound) const;

  struct Impl;

 private:
  explicit SessionWatcher(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace vellumry::platform
