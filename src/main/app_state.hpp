#pragma once
// The one application state, built once by start-up and handed to every command body.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/guarded.hpp"
#include "common/json.hpp"
#include "common/ticket_lock.hpp"
#include "link/link_env.hpp"
#include "link/link_state.hpp"
#include "main/main_window_close.hpp"
#include "main/save_order.hpp"
#include "platform/test_folder.hpp"
#include "sticky/sticky_store.hpp"
#include "update/service/updater.hpp"

namespace vellumry::vault {
struct Vault;
}

namespace vellumry {

// Notebook commands take the notebook lock in the order they arrived (see the dispatcher).
using NotebookGuard = Guarded<vault::Vault, TicketLock>;
using SharedVault = std::shared_ptr<NotebookGuard>;
using SharedStickies = std::shared_ptr<Guarded<sticky::StickyStore>>;
using SharedUpdater = std::shared_ptr<Guarded<update::Updater>>;
using SharedStatus = std::shared_ptr<Guarded<Json>>;

struct AppState {
  SharedVault vault;
  std::filesystem::path data_dir;
  Guarded<std::optional<std::filesystem::path>> pending_location;
  std::optional<std::filesystem::path> install_dir;
  Guarded<std::optional<std::string>> update_health;
  SharedUpdater updater;
  SharedStatus latest_update_status;
  // Checked once at start-up; the health acknowledgement verifies the job with it.
  std::shared_ptr<const update::UpdateTrust> update_trust;
  std::string sync_origin;
  Guarded<link::LinkState> link;
  // The account service transport, clocks and browser the device link uses; when unset,
  // the account service's own (account_link_env.hpp).
  std::shared_ptr<const link::LinkEnv> link_env;
  SharedStickies stickies;
  std::filesystem::path webview_dir;
  std::optional<std::string> browser_args;
  bool startup_update_allowed = false;
  // Set in a test run (platform/test_folder.hpp).
  platform::TestFolder test_folder;
  // Shared with the notebook window's close requests.
  SharedMainWindowClose main_close = std::make_shared<MainWindowClose>();
  SaveOrder save_order;
};

}  // namespace vellumry
