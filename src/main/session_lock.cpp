#include "main/session_lock.hpp"

#include "platform/session_watcher.hpp"
#include "vault/vault.hpp"

namespace vellumry {

Status watch_session_events_with(SessionCallbackSlot& slot, std::function<void()> callback,
                                 const std::function<Status(std::function<void()> on_event)>& start_watcher) {
  // A second registration keeps the first callback and starts no second watcher.
  if (!slot.offer(std::move(callback))) return {};
  return start_watcher([&slot] { slot.call(); });
}

Status watch_session_events(std::function<void()> callback) {
  static auto* slot = new SessionCallbackSlot();  // lives until the process ends
  return watch_session_events_with(*slot, std::move(callback), [](std::function<void()> on_event) -> Status {
    auto watcher = platform::SessionWatcher::start(std::move(on_event));
    if (!watcher) return fail(watcher.error());
    // Watches until the process ends: the handle is let go, never stopped.
    (void)watcher->release();
    return {};
  });
}

std::function<void()> make_on_session_lock(std::shared_ptr<shell::App> app, SharedVault vault) {
  return [app = std::move(app), vault = std::move(vault)] {
    let_page_lock_first(*app, *vault, vault::vault_security_status, kSessionLockWait);
    lock_notebook_for_session(*app, *vault, vault::lock_vault, vault::vault_security_status);
  };
}

}  // namespace vellumry
