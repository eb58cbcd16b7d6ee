// Bodies of the update commands. The try-lock commands never queue behind a running
// update operation: a busy service answers the last published status at once.
#include "main/update_commands.hpp"

#include <unistd.h>

#include "main/notebook_handle.hpp"
#include "platform/executable_path.hpp"
#include "update/service/health.hpp"
#include "update/service/wiring.hpp"
#include "vault/vault.hpp"

namespace vellumry {
namespace {

// Copies the status under its own lock, not the updater's, so it can answer while an update
// operation runs. Null means no status cell exists.
Json latest_status(AppState& state) {
  if (!state.latest_update_status) return Json(nullptr);
  return *state.latest_update_status->lock();
}

// The updater's lock is held until the body returns, so a body must not lock the updater again.
// Calls that arrive meanwhile get the last published status, not an error.
template <typename Body>
Result<Json> with_service_or_latest(AppState& state, Body&& body) {
  if (!state.updater) return latest_status(state);
  auto held = state.updater->try_lock();
  if (!held) return latest_status(state);
  return body(**held);
}

}  // namespace

Result<Json> update_status(const shell::CallingWindow&, AppState& state) { return latest_status(state); }

Result<Json> update_startup(const shell::CallingWindow&, AppState& state) {
  if (!state.updater) return Json(nullptr);
  // Waits for the lock, unlike the commands below, so this call can block behind a running
  // operation and belongs on a worker.
  auto held = state.updater->lock();
  return update::startup_update(*held, state.startup_update_allowed);
}

Result<Json> update_check(const shell::CallingWindow&, AppState& state) {
  return with_service_or_latest(state, update::check_for_update);
}

Result<Json> update_download(const shell::CallingWindow&, AppState& state) {
  return with_service_or_latest(state, update::download_update);
}

Result<Json> update_queue(const shell::CallingWindow&, AppState& state) {
  return with_service_or_latest(state, update::toggle_update_queue);
}

Status save_before_install(const std::optional<Json>& data, AppState& state) {
  // Absent data and JSON null both count as nothing to save, and as success.
  if (!data || data->is_null()) return {};
  // The program restarts next; what the save set aside the next load finds in place.
  auto saved = with_vault(state, [&](vault::Vault& vault) { return vault::save_vault(vault, compact_json(*data)); });
  if (!saved) return fail(saved.error());
  return {};
}

Result<Json> update_install(std::shared_ptr<shell::App> app, const shell::CallingWindow&, AppState& state,
                            const std::optional<Json>& data) {
  return with_service_or_latest(state, [&](update::Updater& u) -> Json {
    if (state.vault) {
      // The folder is copied out so that the notebook lock is free again before the save callback
      // needs the notebook.
      auto folder = state.vault->with([](vault::Vault& vault) { return vault.folder; });
      update::set_notebook_folders(u, {folder});
    }
    // All three must hold: updates allowed, phase ready and a pending update. Otherwise nothing is
    // saved or launched, and the page gets the current status.
    if (!u.settings.config.can_update || update::update_phase(u) != update::Phase::ready || !u.saved.pending)
      return update::update_status_json(u);
    auto launched = update::launch_pending_update(u, [&] { return save_before_install(data, state); });
    // A failed launch becomes an error-phase status, so the command itself still succeeds and the
    // program keeps running.
    if (!launched) return update::set_update_phase(u, update::Phase::error, launched.error());
    Json status = update::mark_installing(u);
    // Asked for last, once the launch has succeeded and the installing status is made.
    if (app) app->exit(0);
    return status;
  });
}

Status update_ready(const shell::CallingWindow&, AppState& state) {
  auto health = state.update_health.lock();
  // An empty cell means there is nothing to confirm, which is also the case after an earlier
  // success.
  if (!*health) return {};
  auto executable = platform::executable_path();
  if (!executable) return fail(executable.error());
  if (!state.update_trust) return fail(update::kTrustNotConfigured);
  auto confirmed = update::acknowledge_update_health(state.data_dir, **health, *executable, update::release_version(),
                                                     *state.update_trust, static_cast<std::uint32_t>(getpid()),
                                                     update::installed_health());
  // Cleared only on success; after a failure the value stays, so a later call tries again. The
  // page gets success either way.
  if (confirmed) health->reset();
  return {};
}

}  // namespace vellumry
