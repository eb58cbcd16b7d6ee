/*
 * Replaces an installed copy by running a setup over its folder, with a way back. The folder is
 * first inventoried and copied, and the setup does not run until the copy matches the inventory
 * and the old process has ended. activate_installed_update then runs the setup, records what it
 * produced and starts the new version; if it fails, roll_back moves the copy back.
 * acknowledge_installed_health is the other side of the activation: it compares the installation
 * on disk with the activation.json written here.
 */
#include "update/apply/installed_apply.hpp"

#include <optional>
#include <thread>

#include "common/json.hpp"
#include "common/utf8_text.hpp"
#include "files/atomic_write.hpp"
#include "files/file_digest.hpp"
#include "platform/process.hpp"
#include "update/apply/apply_journal.hpp"
#include "update/apply/health_wait.hpp"
#include "update/apply/installed_restore.hpp"
#include "update/files/update_files.hpp"
#include "update/installed/inventory.hpp"
#include "update/installed/registry.hpp"
#include "update/installed/verify_installation.hpp"

namespace vellumry::update {
namespace {

namespace fs = std::filesystem;

// What the phases of one apply share. The references point at objects of apply_installed_update
// and its caller, so a Context must not outlive that call. started stays empty until the new
// version is launched, which is how roll_back knows whether there is a process to kill.
struct Context {
  const update::UpdateJob& job;
  const fs::path& data_dir;
  const ApplyOptions& options;
  InstalledPaths paths;
  ApplyJournalSteps& journal;
  std::optional<process::StartedProcess> started;
};

Status write_status(const Context& c, const char* status, std::optional<bool> registration_restored = {}) {
  return write_installed_result(c.job.folder, c.job.manifest.version, c.paths, status, registration_restored);
}

// An error returned from any point here sends the caller to roll_back, including a status or
// journal file that could not be written.
Status activate_installed_update(Context& c) {
  c.options.report("installing");
  if (auto recorded = c.journal.step("installing"); !recorded) return recorded;
  // The step is recorded a second time under the same name once the setup's process id is known;
  // until then the journal holds 0 for it.
  auto setup_started = [&c](std::uint32_t pid) {
    c.journal.record().installed->setup_pid = pid;
    (void)c.journal.step("installing");
    c.options.checkpoint("installing");
  };
  if (auto ran = c.options.installation.run_setup(*c.job.setup, c.paths.folder, setup_started); !ran) return ran;
  // A setup that reports success is not taken at its word: the folder must verify again, and the
  // digests below are taken from the files now on disk.
  if (auto again = update::verify_installation(c.job.target, {c.data_dir}); !again) return fail(again.error());
  auto exe = file_sha256_hex(c.job.target);
  if (!exe) return fail(exe.error());
  auto files = update::inventory_installation(c.paths.folder);
  if (!files) return fail(files.error());
  Json activation = Json::object();
  activation["version"] = c.job.manifest.version;
  activation["exeHash"] = exe->hex;
  activation["filesHash"] = update::installation_files_digest(*files);
  // Must be on disk before the launch below, because the new version's acknowledgement reads it.
  if (auto written = write_file_atomic(c.job.folder / "activation.json", activation); !written) return written;
  if (auto recorded = c.journal.step("health"); !recorded) return recorded;
  if (auto written = write_status(c, "installed"); !written) return written;
  c.options.checkpoint("installed");
  c.options.report("opening");
  auto started = process::launch_clean_process(c.job.target, {"--vellumry-update-health=" + c.job.id});
  if (!started) return fail(started.error());
  c.started = std::move(*started);
  c.options.checkpoint("health");
  switch (wait_for_health(*c.started, c.job, c.options)) {
    case HealthOutcome::confirmed: return write_status(c, "complete");
    case HealthOutcome::closed_after_report: return fail("The installed update closed during startup.");
    case HealthOutcome::not_confirmed: break;
  }
  return fail("The installed update did not open.");
}

// Returns an error in both endings, since the update failed even when the previous version is
// back; the text tells which ending it was.
Status roll_back(Context& c, const update::InstallationInventory& before,
                 const update::RegistrationSnapshot& snapshot) {
  (void)c.journal.step("restoring");
  c.options.report("restoring");
  if (c.started) process::kill_process_tree(*c.started, c.options.timings.kill_wait);
  c.options.checkpoint("restoring");
  bool restored = false;
  bool registration = false;
  auto copy = update::inventory_installation(c.paths.backup);
  // The copy is checked again against the inventory taken before the setup ran. If it differs, it
  // is not moved back, and the status becomes "rollback-needed".
  if (copy && *copy == before) {
    // With restore_attempts at 3, the move is tried up to three times with a pause before the
    // second and third. The registration is written back only after a move that succeeded, and its
    // result is recorded apart from the folder's.
    for (int attempt = 0; attempt < c.options.timings.restore_attempts && !restored; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(c.options.timings.restore_pause);
      if (!move_recovery_copy_back(c.paths)) continue;
      restored = true;
      c.options.checkpoint("restored");
      registration =
          static_cast<bool>(update::restore_uninstall_registration(c.options.installation, c.paths.folder, snapshot));
    }
  }
  write_status(c, restored ? "rolled-back" : "rollback-needed", registration);
  c.journal.close();
  if (!restored) {
    return fail(
        "Setup could not finish. The complete previous application is preserved in its adjacent backup folder.");
  }
  // The restored version runs on by itself, so its handle is released. A failed launch does not
  // change the outcome.
  if (auto previous = process::launch_clean_process(c.job.target, {})) previous->release();
  return fail("The installed update could not start. The previous application was restored.");
}

}  // namespace

Status apply_installed_update(const update::UpdateJob& job, const fs::path& data_dir, const ApplyOptions& options) {
  if (!job.setup) return fail("The installed update is missing its signed setup.");
  options.report("preparing");
  auto folder = update::verify_installation(job.target, {data_dir});
  if (!folder) return fail(folder.error());
  ApplyJournalSteps journal(data_dir, job);
  Context c{job, data_dir, options, installed_paths(*folder, job.id), journal, std::nullopt};
  // Checked before the journal or the recovery copy is written, so a refusal here leaves neither
  // behind.
  if (!is_valid_utf8(c.paths.backup.string())) return fail("The installation folder's name is not valid text.");
  auto before = update::inventory_installation(c.paths.folder);
  if (!before) return fail(before.error());
  auto snapshot = update::read_uninstall_registration(options.installation, c.paths.folder);
  if (!snapshot) return fail(snapshot.error());
  // Set before the first step so that each journal write carries it, and because the setup
  // callback later stores the process id through this optional without testing it.
  journal.record().installed = InstalledJournal{update::installation_files_digest(*before), *snapshot, 0};

  // From here a failure before the installation is touched records "failed", so the
  // service does not keep offering a job whose recovery copy name is already taken.
  auto untouched_failure = [&](const std::string& text) -> Status {
    write_status(c, "failed");
    journal.close();
    return fail(text);
  };
  if (auto recorded = journal.step("copying"); !recorded) return untouched_failure(recorded.error());
  if (auto copied = update::copy_installation_tree(c.paths.folder, c.paths.backup); !copied)
    return untouched_failure(copied.error());
  options.checkpoint("copying");
  constexpr const char* kChanged = "The installation changed while preparing its recovery copy.";
  auto after = update::inventory_installation(c.paths.folder);
  if (!after) return untouched_failure(after.error());
  // Two comparisons, two causes: a folder that no longer equals its first inventory changed during
  // the copying, while a copy that differs from that inventory is not a complete recovery copy.
  if (*after != *before) return untouched_failure(kChanged);
  auto copy = update::inventory_installation(c.paths.backup);
  if (!copy) return untouched_failure(copy.error());
  if (*copy != *before) return untouched_failure(kChanged);
  if (auto recorded = journal.step("waiting"); !recorded) return untouched_failure(recorded.error());
  // untouched_failure would start by writing the status again, which has just failed, so the
  // journal is closed here directly.
  if (auto written = write_status(c, "prepared"); !written) {
    journal.close();
    return written;
  }
  options.checkpoint("prepared");

  options.report("waiting");
  bool ended = false;
  // The wait is bounded by checks times poll: 10 checks with a poll of 500 ms give up after about
  // 5 seconds. The setup must not run while the old process still does.
  for (int check = 0; check < options.timings.old_process_checks; ++check) {
    if (!process::process_running(job.old_pid)) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(options.timings.old_process_poll);
  }
  if (!ended) return untouched_failure("The running application is still busy. The installed version was kept.");

  if (auto activated = activate_installed_update(c)) {
    journal.close();
    return {};
  }
  return roll_back(c, *before, *snapshot);
}

// Recomputes the digests with the same functions that activate_installed_update used, so an
// unchanged installation gives equal text. A member missing from the activation compares unequal
// and fails like a wrong one.
Status acknowledge_installed_health(const fs::path& job_folder, const fs::path& executable, const fs::path& data_dir,
                                    const std::string& running_version) {
  auto folder = update::verify_installation(executable, {data_dir});
  if (!folder) return fail(folder.error());
  auto activation = update::read_update_json(job_folder / "activation.json", 65536);
  if (!activation) return fail(activation.error());
  constexpr const char* kFailed = "Installed update failed verification.";
  if (!activation->is_object() || string_member(*activation, "version") != running_version) return fail(kFailed);
  auto exe = file_sha256_hex(executable);
  if (!exe) return fail(exe.error());
  if (string_member(*activation, "exeHash") != exe->hex) return fail(kFailed);
  auto files = update::inventory_installation(*folder);
  if (!files) return fail(files.error());
  if (string_member(*activation, "filesHash") != update::installation_files_digest(*files)) return fail(kFailed);
  return {};
}

}  // namespace vellumry::update
