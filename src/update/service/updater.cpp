/*
 * Builds the updater record and keeps the status that pages see. Every status change here goes
 * through change_status, which edits the fields under the status lock, releases it, then builds
 * the JSON and hands it to the publish callback. The other functions derive values from the
 * settings, such as the channel, the target and the folders an installation must stay apart from.
 */
#include "update/service/updater.hpp"

#include <unistd.h>

#include "net/build_config.hpp"
#include "update/installed/copy_origin.hpp"

namespace vellumry::update {

std::string release_version() { return std::string(net::build_config().version); }

std::string_view phase_text(Phase phase) {
  switch (phase) {
    case Phase::idle: return "idle";
    case Phase::unavailable: return "unavailable";
    case Phase::checking: return "checking";
    case Phase::current: return "current";
    case Phase::available: return "available";
    case Phase::downloading: return "downloading";
    case Phase::ready: return "ready";
    case Phase::error: return "error";
    case Phase::installing: return "installing";
  }
  // Reached only by a value outside the enumeration; with no default case above, compilers can
  // warn when a new phase lacks its word.
  return "error";
}

Updater new_updater(UpdaterConfig config) {
  Updater u;
  u.settings.config = std::move(config);
  // The channel follows from the version text alone: 1.4.0-dev.2 gives "dev", 1.4.0 gives
  // "stable". It is read from the record because config has been moved from.
  u.settings.channel = u.settings.config.version.find("-dev.") != std::string::npos ? "dev" : "stable";
  u.settings.clock = update::now_ms;
  u.settings.process_id = static_cast<std::uint32_t>(getpid());
  // Both helpers start as refusals, so a record whose caller sets neither fails with a message
  // instead of calling an empty function.
  u.settings.launch = [](const std::filesystem::path&, const std::vector<std::string>&) -> Status {
    return fail("This build cannot start the update yet.");
  };
  u.settings.verify_installation = [](const std::filesystem::path&,
                                      const std::vector<std::filesystem::path>&) -> Result<std::filesystem::path> {
    return fail("This copy is not a verified installation.");
  };
  if (u.settings.config.can_update) {
    u.live.status.phase = Phase::idle;
    u.live.status.message = "Updates are checked automatically.";
  } else {
    u.live.status.phase = Phase::unavailable;
    u.live.status.message = update::how_it_updates(update::copy_origin(u.settings.config.target));
  }
  return u;
}

// Needs no Updater, so the version is the build's own and the channel is fixed. The members match
// those of update_status_json, so pages read either alike.
Json fallback_update_status() {
  return Json{{"version", release_version()},
              {"channel", "stable"},
              {"phase", phase_text(Phase::error)},
              {"availableVersion", nullptr},
              {"progress", 0},
              {"message", "Saved update state could not be verified. Your notebook is kept."},
              {"queued", false}};
}

Json update_status_json(const Updater& u) {
  StatusFields fields;
  {
    // Copying all fields under one lock keeps phase, message and progress from the same moment;
    // the JSON is built after it is released.
    std::lock_guard lock(*u.live.status_lock);
    fields = u.live.status;
  }
  Json available = fields.available_version ? Json(*fields.available_version) : Json(nullptr);
  return Json{{"version", u.settings.config.version},
              {"channel", u.settings.channel},
              {"phase", phase_text(fields.phase)},
              {"availableVersion", available},
              {"progress", fields.progress},
              {"message", fields.message},
              {"queued", fields.queued}};
}

// The change runs with the lock held, so it must not call update_phase, update_status_json or
// change_status, which would lock the same mutex again. Publishing comes after the release, so the
// callback may read the status.
Json change_status(Updater& u, const std::function<void(StatusFields&)>& change) {
  {
    std::lock_guard lock(*u.live.status_lock);
    change(u.live.status);
  }
  Json status = update_status_json(u);
  if (u.settings.config.publish) u.settings.config.publish(status);
  return status;
}

// The available version, progress and queue choice keep their values; a caller that must alter
// them too uses change_status.
Json set_update_phase(Updater& u, Phase phase, std::string message) {
  return change_status(u, [&](StatusFields& s) {
    s.phase = phase;
    s.message = std::move(message);
  });
}

Phase update_phase(const Updater& u) {
  std::lock_guard lock(*u.live.status_lock);
  return u.live.status.phase;
}

Result<std::filesystem::path> update_target(const Updater& u) {
  if (!u.settings.config.target) return fail(kUnavailable);
  return *u.settings.config.target;
}

// Built afresh at each call, so folders given to set_notebook_folders count from the next call on.
std::vector<std::filesystem::path> protected_folders(const Updater& u) {
  std::vector<std::filesystem::path> folders{u.settings.config.data_dir};
  folders.insert(folders.end(), u.settings.config.notebook_dirs.begin(), u.settings.config.notebook_dirs.end());
  return folders;
}

void set_notebook_folders(Updater& u, std::vector<std::filesystem::path> folders) {
  u.settings.config.notebook_dirs = std::move(folders);
}

}  // namespace vellumry::update
