/*
 * Builds the update service at start-up and later drives its periodic checks. start_update_service
 * decides whether this copy may update itself, loads the saved state and, if an update was queued
 * and is ready, launches it at once. The service is wrapped in its lock only at the end, so the
 * steps before that use it directly. Statuses reach readers through a shared cell and an event.
 */
#include "main/update_startup.hpp"

#include <chrono>
#include <thread>

#include "main/page_events.hpp"

namespace vellumry {

update::Publish make_update_publisher(SharedStatus latest, std::shared_ptr<AppHandleCell> cell) {
  // The status is stored before the event goes out, so a page that reacts by asking for it gets
  // the new one. Without an application handle it is only stored.
  return [latest, cell](const Json& status) {
    *latest->lock() = status;
    if (auto app = cell ? cell->get() : nullptr) (void)app->emit(std::string(kUpdatesChangedEvent), status);
  };
}

Result<UpdateStartup> start_update_service(UpdateStartupInputs in) {
  UpdateStartup out;
  const bool has_executable = in.executable.has_value();
  if (!in.portable && has_executable && in.verify_installation) {
    if (auto folder = in.verify_installation(*in.executable, {in.data_dir, in.notebook_dir})) out.install_dir = *folder;
  }
  // A portable copy needs only a known executable; an installed one needs a verified folder. With
  // no verifier, an installed copy therefore cannot update.
  out.can_update = in.portable ? has_executable : out.install_dir.has_value();
  out.latest_update_status = std::make_shared<Guarded<Json>>(Json(nullptr));

  if (!in.trust) return fail("the compiled-in update trust is invalid: " + in.trust.error());

  auto service = update::new_updater(update::UpdaterConfig{
      .data_dir = in.data_dir,
      .version = update::release_version(),
      .notebook_dirs = {in.notebook_dir},
      .trust = std::move(*in.trust),
      .target = has_executable ? std::optional(*in.executable) : std::nullopt,
      .fetch = std::move(in.fetch),
      .publish = make_update_publisher(out.latest_update_status, in.app_handle_cell),
      .kind = in.portable ? update::InstallKind::portable : update::InstallKind::installed,
      .can_update = out.can_update,
  });
  // Replaces the service's own function only when one was supplied. The verifier is moved from
  // here, so its use above has to come first.
  if (in.launch) service.settings.launch = std::move(in.launch);
  if (in.verify_installation) service.settings.verify_installation = std::move(in.verify_installation);

  auto loaded = update::load_update_state(service);
  out.state_loaded = loaded.has_value();
  *out.latest_update_status->lock() = loaded ? *loaded : update::fallback_update_status();

  // A supplied health switch rules out the launch, even with a queued update ready.
  if (!in.health_switch && service.saved.queued && update::update_phase(service) == update::Phase::ready &&
      out.can_update && service.saved.pending) {
    // No notebook is open yet, so there is nothing to save.
    auto launched = update::launch_pending_update(service, [] { return Status{}; });
    if (launched) {
      update::mark_installing(service);
      out.installing = true;
    } else {
      update::set_update_phase(service, update::Phase::error, launched.error());
    }
  }
  out.updater = std::make_shared<Guarded<update::Updater>>(std::move(service));
  return out;
}

void update_check_loop(SharedUpdater shared) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(21'600));
    // The sleep comes first, so the first check runs six hours (21,600 seconds) after the loop
    // starts. A busy updater skips that round.
    if (auto held = shared->try_lock()) (void)update::check_for_update(**held);
  }
}

}  // namespace vellumry
