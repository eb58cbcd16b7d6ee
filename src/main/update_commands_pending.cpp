// Update bodies whose module has not landed yet. Each runs its caller check, then
// answers that updates are not available yet; update_status is complete already, since
// it only copies the last published status.
#include "main/caller_checks.hpp"
#include "main/update_commands.hpp"

namespace vellumry {

namespace {
constexpr const char* kPending = "Updates are not available in this build yet.";

Status checked(const shell::CallingWindow& window) {
  if (auto trusted = require_main_window(window); !trusted) return trusted;
  return fail(kPending);
}
}  // namespace

Result<Json> update_status(const shell::CallingWindow& window, AppState& state) {
  if (auto trusted = require_main_window(window); !trusted) return fail(trusted.error());
  if (!state.latest_update_status) return Json(nullptr);
  std::lock_guard lock(state.latest_update_status->mutex);
  return state.latest_update_status->value;
}

Result<Json> update_startup(const shell::CallingWindow& w, AppState&) { return fail(checked(w).error()); }
Result<Json> update_check(const shell::CallingWindow& w, AppState&) { return fail(checked(w).error()); }
Result<Json> update_download(const shell::CallingWindow& w, AppState&) { return fail(checked(w).error()); }
Result<Json> update_queue(const shell::CallingWindow& w, AppState&) { return fail(checked(w).error()); }
Result<Json> update_install(std::shared_ptr<shell::App>, const shell::CallingWindow& w, AppState&,
                            const std::optional<Json>&) {
  return fail(checked(w).error());
}
Status update_ready(const shell::CallingWindow& w, AppState&) { return checked(w); }

}  // namespace vellumry
