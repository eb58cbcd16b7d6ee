#pragma once
// Locks the notebook when the session locks, the screen saver starts or the system is
// about to sleep.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/guarded.hpp"
#include "common/result.hpp"
#include "main/app_state.hpp"
#include "main/caller_checks.hpp"
#include "main/page_events.hpp"
#include "shell/shell.hpp"
#include "sticky/sticky_windows.hpp"
#include "vault/vault.hpp"

namespace vellumry {

// Keeps the first callback for the life of the process and starts the watcher thread
// once; later calls change nothing. An error means the watcher thread could not start.
Status watch_session_events(std::function<void()> callback);

// The callback: locks the notebook and, when it is encrypted or its state cannot be
// read, destroys the sticky-note windows and tells the pages "vault:locked".
std::function<void()> make_on_session_lock(std::shared_ptr<shell::App> app, SharedVault vault);

// A write-once slot for the callback; the first offer wins.
class SessionCallbackSlot {
 public:
  // True when this offer filled the slot.
  bool offer(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    if (callback_) return false;
    callback_ = std::move(callback);
    return true;
  }
  void call() const {
    std::function<void()> callback;
    {
      std::lock_guard lock(mutex_);
      callback = callback_;
    }
    if (callback) callback();
  }

 private:
  mutable std::mutex mutex_;
  std::function<void()> callback_;
};

// watch_session_events over a given slot and watcher starter.
Status watch_session_events_with(SessionCallbackSlot& slot, std::function<void()> callback,
                                 const std::function<Status(std::function<void()> on_event)>& start_watcher);

// How long a session lock waits for the page to do so: below logind's default delay of five
// seconds for a suspend.
inline constexpr std::chrono::milliseconds kSessionLockWait{4000};

// Before a session lock of an unlocked encrypted notebook: the page is asked to save its
// last changes and lock the notebook itself, and this waits until it has (or the wait is
// over). The notebook lock is held only for each look at the status, so the page's save and
// lock get through in between.
template <typename Notebook, typename NotebookMutex, typename StatusRead>
void let_page_lock_first(shell::App& app, Guarded<Notebook, NotebookMutex>& notebook, StatusRead&& security_status,
                         std::chrono::milliseconds bound,
                         std::chrono::milliseconds poll = std::chrono::milliseconds(50)) {
  auto open = [&] {
    auto held = notebook.lock();
    Result<vault::SecurityStatus> status = security_status(*held);
    return status && status->enabled && !status->locked;
  };
  if (!open()) return;
  // After the keys typed before the lock: the page saves them with the rest.
  app.after_input([weak = app.weak_from_this()] {
    if (auto strong = weak.lock())
      (void)strong->emit_to(std::string(kMainLabel), std::string(kLockRequestEvent), nullptr);
  });
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(poll);
    if (!open()) return;
  }
}

// The steps of the callback, with the notebook operations passed in. The notebook lock
// is held throughout: a lock that arrives during a long notebook command applies after
// it. Closing the sticky windows only posts destroy requests and the emit does not wait,
// so the UI thread may itself wait for the notebook lock meanwhile.
template <typename Notebook, typename NotebookMutex, typename Lock, typename StatusRead>
void lock_notebook_for_session(shell::App& app, Guarded<Notebook, NotebookMutex>& notebook, Lock&& lock_vault,
                               StatusRead&& security_status) {
  auto held = notebook.lock();
  lock_vault(*held);
  Result<vault::SecurityStatus> status = security_status(*held);
  // A status that cannot be read is treated as encrypted: locking too much is safe.
  const bool encrypted = !status || status->enabled;
  if (!encrypted) return;
  sticky::close_sticky_windows(app);
  (void)app.emit(std::string(kLockedEvent), nullptr);
}

}  // namespace vellumry
