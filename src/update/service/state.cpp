// The saved update state (updates/state.json), the queue choice and the start-up update.
#include <cerrno>

#include "files/atomic_write.hpp"
#include "files/bounded_read.hpp"
#include "files/path_compare.hpp"
#include "os/fs_query.hpp"
#include "update/files/update_files.hpp"
#include "update/release/version.hpp"
#include "update/service/updater.hpp"

namespace vellumry::update {
namespace {

// Shared by read_floor and load_update_state, so a missing floors object, a wrong type and an
// unparsable floor version give the same message.
constexpr const char* kFloorUnreadable = "The saved update floor could not be read.";

// Copies the choice from the saved record into the status under the status lock. Nothing is
// published here; that is left to whoever calls change_status next.
void show_queued(Updater& u) {
  std::lock_guard lock(*u.live.status_lock);
  u.live.status.queued = u.saved.queued;
}

// A floor member: missing, null or "" is none; otherwise a version text.
Result<std::optional<std::string>> read_floor(const Json& floors, const char* name) {
  // Success with an empty optional means no floor is set, while a failure means a floor is there
  // but unusable. Keeping the two apart stops a damaged floor from passing as none.
  const Json* value = member(floors, name);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return fail(kFloorUnreadable);
  const auto& text = value->get_ref<const std::string&>();
  if (text.empty()) return std::optional<std::string>();
  if (!update::parse_release_version(text)) return fail(kFloorUnreadable);
  return std::optional<std::string>(text);
}

// Drops an unusable pending job and saves.
Result<Json> forget_pending(Updater& u) {
  // The floors and the failed version stay in the record, so the save writes them back and only
  // the job and its queue choice go.
  u.saved.pending.reset();
  u.saved.queued = false;
  if (auto saved = save_update_state(u); !saved) return fail(saved.error());
  return update_status_json(u);
}

}  // namespace

std::filesystem::path update_state_path(const Updater& u) {
  return u.settings.config.data_dir / "updates" / "state.json";
}

// Members are read into locals and checked before the record changes, so a refused file leaves
// u.saved as it was and state_loaded false, which makes startup_update answer null.
Result<Json> load_update_state(Updater& u) {
  const auto path = update_state_path(u);
  auto info = fs_query::path_info(path, /*follow_link=*/false);
  if (info) {
    auto document = update::read_update_json(path, update::kMaxJobFileBytes);
    if (!document) return fail(document.error());
    if (!document->is_object()) return fail(kFloorUnreadable);
    // A file without a floors object is refused, unlike a file that does not exist, which simply
    // means no floors yet.
    const Json* floors = member(*document, "floors");
    if (!floors || !floors->is_object()) return fail(kFloorUnreadable);
    std::optional<std::string> failed;
    if (const Json* value = member(*document, "failedVersion"); value && !value->is_null()) {
      if (!value->is_string()) return fail(kFloorUnreadable);
      if (auto parsed = update::parse_release_version(value->get_ref<const std::string&>()); !parsed) {
        return fail(parsed.error());
      }
      failed = value->get<std::string>();
    }
    auto stable = read_floor(*floors, "stable");
    if (!stable) return fail(stable.error());
    auto dev = read_floor(*floors, "dev");
    if (!dev) return fail(dev.error());
    // Nothing below this point in the block can fail, so the record takes the whole file or none
    // of it.
    u.saved.floor_stable = *stable;
    u.saved.floor_dev = *dev;
    u.saved.pending = string_member(*document, "pending");
    u.saved.failed_version = failed;
    u.saved.queued = bool_member(*document, "queued").value_or(false);
    show_queued(u);
  } else if (info.error().code != ENOENT && info.error().code != ENOTDIR) {
    // A state that exists but cannot be examined is not "no state": saving over it
    // would lose its floors and pending job.
    return fail(info.error().text());
  }
  // Also reached when there is no file: the record then keeps its defaults, with no floors and
  // nothing pending.
  u.live.state_loaded = true;
  if (!u.saved.pending || !u.settings.config.can_update) return update_status_json(u);

  auto job = update::load_update_job(u.settings.config.data_dir, *u.saved.pending, u.settings.config.trust,
                                     /*check_freshness=*/true);
  // Besides a job that fails verification, this drops one made for another kind or path, or not
  // newer than the running copy. After a successful update to 1.4.0, the new copy still finds the
  // 1.4.0 job pending, sees it is not newer and forgets it. A failed comparison is not true
  // either, so it drops the job too.
  if (!job || job->kind != u.settings.config.kind || !u.settings.config.target ||
      !same_file(job->target, *u.settings.config.target) ||
      update::version_newer(job->manifest.version, u.settings.config.version) != true) {
    return forget_pending(u);
  }
  // A missing or unreadable result gives no status, which matches none of the words below, so the
  // job is offered as ready.
  auto result = read_json_bounded(job->folder / "result.json", update::kMaxJobFileBytes);
  const auto status = result && result->is_object() ? string_member(*result, "status") : std::nullopt;
  // "prepared" and "installed" mean an apply began and never finished; installing it
  // again at every start would repeat whatever stopped it.
  if (status == "failed" || status == "rollback-needed" || status == "rolled-back" || status == "prepared" ||
      status == "installed") {
    u.saved.queued = false;
    // Recorded so that startup_update does not fetch the same version again by itself. The pending
    // id is kept, but in the error phase toggle_update_queue leaves the choice alone.
    u.saved.failed_version = job->manifest.version;
    if (auto saved = save_update_state(u); !saved) return fail(saved.error());
    return set_update_phase(u, Phase::error,
                            status == "rolled-back"
                                ? "The update could not start. Your previous version was restored."
                                : "The last update did not finish. Check for updates to try again.");
  }
  // Copied before the next line moves the manifest out of the job.
  const std::string version = job->manifest.version;
  u.live.offered = OfferedRelease{std::move(job->manifest), {}, {}, true};
  return change_status(u, [&](StatusFields& s) {
    s.phase = Phase::ready;
    s.available_version = version;
    s.progress = 100;
    s.message = kReadyMessage;
  });
}

// A floor that is not set is left out and an absent job or failed version is written as null;
// load_update_state reads both forms back as none. With only a stable floor of 1.3.3, floors
// becomes {"stable": "1.3.3"}.
Status save_update_state(Updater& u) {
  show_queued(u);
  Json floors = Json::object();
  if (u.saved.floor_stable) floors["stable"] = *u.saved.floor_stable;
  if (u.saved.floor_dev) floors["dev"] = *u.saved.floor_dev;
  Json state{{"floors", floors},
             {"pending", u.saved.pending ? Json(*u.saved.pending) : Json(nullptr)},
             {"queued", u.saved.queued},
             {"failedVersion", u.saved.failed_version ? Json(*u.saved.failed_version) : Json(nullptr)}};
  return write_file_atomic(update_state_path(u), state);
}

Json toggle_update_queue(Updater& u) {
  if (update_phase(u) != Phase::ready || !u.saved.pending) return update_status_json(u);
  // Flipped before saving because save_update_state writes what the record holds.
  u.saved.queued = !u.saved.queued;
  if (auto saved = save_update_state(u); !saved) return set_update_phase(u, Phase::error, saved.error());
  return set_update_phase(u, Phase::ready, u.saved.queued ? kQueuedMessage : kReadyMessage);
}

Json startup_update(Updater& u, bool allowed) {
  if (u.live.startup_ran) return Json(nullptr);
  // Set before the other conditions are tested, so a call that is not allowed also uses up this
  // process's one run.
  u.live.startup_ran = true;
  if (!allowed || !u.live.state_loaded || !u.settings.config.can_update) return Json(nullptr);
  // A staged job that loading found ready needs no feed check.
  if (update_phase(u) != Phase::ready) (void)check_for_update(u);
  std::optional<std::string> available;
  {
    // The lock covers only this copy: update_phase and the download's status changes take the same
    // mutex, which is not recursive.
    std::lock_guard lock(*u.live.status_lock);
    available = u.live.status.available_version;
  }
  if (u.saved.failed_version && available) {
    // A comparison error counts as newer.
    if (update::version_newer(*available, *u.saved.failed_version) == false) return Json(nullptr);
  }
  if (update_phase(u) == Phase::available) (void)download_update(u);
  return update_status_json(u);
}

}  // namespace vellumry::update
