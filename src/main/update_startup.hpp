#pragma once
// Start-up's update step: whether this copy may update itself, the update service with
// its saved state, the first status the pages see, and a queued install.
#include <filesystem>
#include <memory>
#include <optional>

#include "common/result.hpp"
#include "main/app_handle_cell.hpp"
#include "main/app_state.hpp"
#include "update/service/updater.hpp"

namespace vellumry {

struct UpdateStartupInputs {
  std::filesystem::path data_dir;
  std::filesystem::path notebook_dir;
  bool portable = false;  // PORTABLE_EXECUTABLE_FILE is present
  Result<std::filesystem::path> executable = fail("");
  bool health_switch = false;                    // started to confirm an update's health
  Result<update::UpdateTrust> trust = fail("");  // the compiled-in trust, checked once
  update::Fetch fetch;
  update::Launch launch;
  update::VerifyInstallation verify_installation;
  std::shared_ptr<AppHandleCell> app_handle_cell;
};

struct UpdateStartup {
  SharedUpdater updater;
  SharedStatus latest_update_status;
  std::optional<std::filesystem::path> install_dir;
  bool can_update = false;
  bool state_loaded = false;
  bool installing = false;  // a queued install started: the process ends with 0
};

// Stores each status and, once the shell has filled the cell, sends it to every page.
update::Publish make_update_publisher(SharedStatus latest, std::shared_ptr<AppHandleCell> cell);

// Fails only when the compiled-in trust is invalid.
Result<UpdateStartup> start_update_service(UpdateStartupInputs inputs);

// The check thread's body: a check every six hours, skipped while a command holds the
// service; never returns.
[[noreturn]] void update_check_loop(SharedUpdater updater);

}  // namespace vellumry
