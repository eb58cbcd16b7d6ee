#pragma once
// The update service: what the running copy knows about its own updates, its saved
// state, the offered release and the status the pages show.
//
// The update tree, bottom up: release/ (versions, trust, signed manifest), feed/ (the
// HTTPS fetch), installed/ (a per-user installation and its setup), job/ (a downloaded
// job folder, verified again at each use), apply/ (the apply process that swaps the
// program in and waits for its health), service/ (this record and its operations). It
// is one library and one namespace, `update`.
//
// The record keeps apart its settings (what start-up decided), its saved state (what
// updates/state.json holds) and its process state (what only this process knows).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "update/feed/fetch.hpp"
#include "update/job/job.hpp"
#include "update/release/manifest.hpp"
#include "update/release/trust.hpp"

namespace vellumry::update {

// The running executable's release, from its build configuration.
std::string release_version();
inline constexpr const char* kUnavailable = "Updates are available in the packaged Linux app.";
inline constexpr const char* kReadyMessage = "Update verified and ready to install.";
// A check that found nothing, by its worst failure.
inline constexpr const char* kFeedUnreachable = "Could not reach the update server. Try again when you are online.";
inline constexpr const char* kFeedDamaged =
    "The update server sent an answer that is damaged or not an update feed, so it was refused. This copy of "
    "Vellumry is unchanged; try again later.";
inline constexpr const char* kFeedNotGenuine =
    "The update feed was refused as not genuine: its signature does not match Vellumry's keys. This copy of "
    "Vellumry is unchanged.";
inline constexpr const char* kQueuedMessage = "This update will install the next time you open Vellumry.";
inline constexpr const char* kInstallingMessage = "Restarting to install the verified update…";

using Publish = std::function<void(const Json&)>;
// Starts a program with a cleaned environment and does not wait for it.
using Launch = std::function<Status(const std::filesystem::path&, const std::vector<std::string>&)>;
// The installation folder of an installed copy's executable, kept apart from the folders.
using VerifyInstallation = std::function<Result<std::filesystem::path>(const std::filesystem::path&,
                                                                       const std::vector<std::filesystem::path>&)>;

struct OfferedRelease {
  update::ReleaseManifest manifest;
  std::string bytes;      // the manifest as received; empty when taken from a staged job
  std::string signature;  // likewise
  bool staged = false;
};

// Where the service stands; written as its word ("idle", "ready", ...) only in the
// status the pages see.
enum class Phase { idle, unavailable, checking, current, available, downloading, ready, error, installing };
std::string_view phase_text(Phase phase);

// What the pages see besides the version and channel.
struct StatusFields {
  Phase phase = Phase::idle;
  std::string message;
  std::optional<std::string> available_version;
  unsigned progress = 0;
  bool queued = false;  // the saved choice, as last saved
};

struct UpdaterConfig {
  std::filesystem::path data_dir;
  std::string version = release_version();
  std::vector<std::filesystem::path> notebook_dirs;
  update::UpdateTrust trust;
  std::optional<std::filesystem::path> target;
  Fetch fetch;
  Publish publish;
  update::InstallKind kind = update::InstallKind::portable;
  bool can_update = false;
};

// What start-up decided, and the process helpers, replaceable in tests.
struct UpdaterSettings {
  UpdaterConfig config;  // only notebook_dirs follows the open notebook
  std::string channel;   // of config.version
  Launch launch;
  VerifyInstallation verify_installation;
  std::function<std::int64_t()> clock;
  std::uint32_t process_id = 0;
};

// What updates/state.json keeps.
struct SavedUpdateState {
  std::optional<std::string> floor_stable, floor_dev;
  std::optional<std::string> pending;
  std::optional<std::string> failed_version;
  bool queued = false;

  std::optional<std::string>& floor(std::string_view channel_name) {
    return channel_name == "dev" ? floor_dev : floor_stable;
  }
};

// What this process alone knows: the offered release, how far start-up got, the status.
struct UpdaterProcessState {
  std::optional<OfferedRelease> offered;
  bool state_loaded = false;
  bool startup_ran = false;
  // Held only for single reads and writes, never while publishing.
  std::shared_ptr<std::mutex> status_lock = std::make_shared<std::mutex>();
  StatusFields status;
};

struct Updater {
  UpdaterSettings settings;
  SavedUpdateState saved;
  UpdaterProcessState live;
};

Updater new_updater(UpdaterConfig config);

// The status stored when the saved update state cannot be verified.
Json fallback_update_status();

Json update_status_json(const Updater& updater);
// Sets the phase and message, publishes and answers the status.
Json set_update_phase(Updater& updater, Phase phase, std::string message);
// Changes the status members under the status lock, then publishes and answers.
Json change_status(Updater& updater, const std::function<void(StatusFields&)>& change);
Phase update_phase(const Updater& updater);
Result<std::filesystem::path> update_target(const Updater& updater);
std::vector<std::filesystem::path> protected_folders(const Updater& updater);
void set_notebook_folders(Updater& updater, std::vector<std::filesystem::path> folders);

std::filesystem::path update_state_path(const Updater& updater);
// Reads state.json and the pending job into the record; answers the status.
Result<Json> load_update_state(Updater& updater);
Status save_update_state(Updater& updater);
Json toggle_update_queue(Updater& updater);
// The start-up update gate's work, once per process; JSON null when it does not apply.
Json startup_update(Updater& updater, bool allowed);

// Feed check and download (feed_check.cpp, download.cpp).
Json check_for_update(Updater& updater);
Json download_update(Updater& updater);

// The checks and the launch shared by update_install and the queued install at
// start-up: re-verifies the pending job against this copy, records this process as the
// one to wait for, runs `save` (the notebook, or nothing) and starts the staged program.
Status launch_pending_update(Updater& updater, const std::function<Status()>& save);
// After a launch: the choice is cleared and saved, and the phase becomes "installing".
Json mark_installing(Updater& updater);

}  // namespace vellumry::update
