/*
 * Carries a portable update from staged copy to confirmed start, or back to the previous version.
 * apply_portable_update drives the sequence: stage and check the copy, wait for the old process,
 * swap, launch, then wait for health. A failure before the swap removes the staging copy this run
 * made and ends as "failed"; one after it kills the new process and moves the backup back. The
 * journal step is recorded ahead of the work it names, while result.json carries the status, so
 * the order of these writes matters to a recovery after a kill.
 */
#include "update/apply/portable_apply.hpp"

#include <optional>
#include <thread>

#include "common/json.hpp"
#include "files/atomic_write.hpp"
#include "files/file_digest.hpp"
#include "os/file_ops.hpp"
#include "platform/file_copy.hpp"
#include "platform/process.hpp"
#include "update/apply/apply_journal.hpp"
#include "update/apply/health_wait.hpp"
#include "update/apply/interrupted_apply.hpp"
#include "update/apply/replace_executable.hpp"

namespace vellumry::update {
namespace {

namespace ops = file_ops;

constexpr const char* kBusy = "The running app or executable folder is still busy.";

Status write_failed(const update::UpdateJob& job, const std::string& message) {
  Json result = Json::object();
  result["status"] = "failed";
  result["message"] = message;
  return write_file_atomic(job.folder / "result.json", result);
}

// A copy of the payload beside the target, created new with the target's permission
// bits and flushed. Answers whether this run created the file, for the clean-up.
Status stage_copy(const update::UpdateJob& job, const std::filesystem::path& staging, const ApplyOptions& options,
                  bool& created) {
  // The target's mode is read before the file is created, so a target that cannot be examined
  // leaves nothing behind.
  auto folder = ops::open_folder(staging.parent_path());
  if (!folder) return fail(folder.error().text());
  auto target_info = ops::info_in(*folder, job.target.filename().string(), /*follow_link=*/false);
  if (!target_info) return fail(target_info.error().text());
  // Owner-only access holds until the contents are complete; the target's own mode is set after
  // the copy.
  auto out = ops::create_new_file(*folder, staging.filename().string(), 0600);
  if (!out) return fail(out.error().text());
  // Set only once the exclusive creation succeeded. A file that already had this name makes the
  // creation fail and is then not removed by the clean-up.
  created = true;
  options.checkpoint("staging");
  auto in = ops::open_for_reading(job.payload, /*follow_link=*/true);
  if (!in) return fail(in.error().text());
  if (auto copied = platform::copy_file_contents(in->handle, *out); !copied) return fail(copied.error().text());
  if (auto moded = ops::set_mode(*out, target_info->mode); !moded) return fail(moded.error().text());
  if (auto flushed = ops::flush(*out); !flushed) return fail(flushed.error().text());
  // Closed explicitly so that an error at this point fails the staging instead of going unnoticed.
  if (auto closed = out->close(); !closed) return fail(closed.error().text());
  return {};
}

void remove_file(const std::filesystem::path& path) {
  if (auto folder = ops::open_folder(path.parent_path())) ops::unlink_in(*folder, path.filename().string());
}

Status await_update_health(const update::UpdateJob& job, const ApplyOptions& options,
                           std::optional<process::StartedProcess>& slot) {
  // Written before the launch, and a failed write returns without starting the new version.
  if (auto written = write_update_result(job, "installed"); !written) return written;
  options.checkpoint("installed");
  options.report("opening");
  auto started = process::launch_clean_process(job.target, {"--vellumry-update-health=" + job.id},
                                               portable_environment(job.target));
  if (!started) return fail(started.error());
  // Handed to the caller before the wait begins, because the caller must be able to kill this
  // process when health is not confirmed. After a failed launch the slot stays empty.
  slot = std::move(*started);
  options.checkpoint("health");
  switch (wait_for_health(*slot, job, options)) {
    // Failing to write "complete" is returned as a failure too, so the caller goes on to restore
    // the previous version.
    case HealthOutcome::confirmed: return write_update_result(job, "complete");
    case HealthOutcome::closed_after_report: return fail("The new app closed during its startup check.");
    case HealthOutcome::not_confirmed: break;
  }
  return fail("The new app did not finish opening.");
}

}  // namespace

Status write_update_result(const update::UpdateJob& job, const char* status) {
  Json result = Json::object();
  result["status"] = status;
  result["version"] = job.manifest.version;
  return write_file_atomic(job.folder / "result.json", result);
}

Status stage_update_copy(const update::UpdateJob& job, const std::filesystem::path& staging,
                         const ApplyOptions& options) {
  bool created = false;
  Status staged = stage_copy(job, staging, options, created);
  if (staged) {
    // The digest is taken by reading the staged file again, so it covers the bytes that the swap
    // will put in place and not just the payload they came from.
    auto digest = file_sha256_hex(staging);
    if (!digest)
      staged = fail(digest.error());
    else if (digest->hex != job.manifest.exe.sha256)
      staged = fail("Update staging failed its integrity check.");
  }
  if (!staged && created) remove_file(staging);
  return staged;
}

Status apply_portable_update(const update::UpdateJob& job, const std::filesystem::path& data_dir,
                             const ApplyOptions& options) {
  const auto staging = path_with_suffix(job.target, ".updating-" + job.id);
  const auto backup = path_with_suffix(job.target, ".bak");
  const auto failed_copy = path_with_suffix(job.target, ".failed-" + job.id);
  // Each step is recorded before it changes anything, so that a killed apply can be
  // finished or undone at the next start (interrupted_apply.hpp).
  ApplyJournalSteps journal(data_dir, job);

  // Nothing is touched yet: a failure removes what this run made and records the
  // failure, so that the next check fetches a fresh job instead of retrying this one.
  Status staged = journal.step("staging");
  if (staged) staged = stage_update_copy(job, staging, options);
  if (staged) {
    staged = journal.step("waiting");
    if (staged) staged = write_update_result(job, "prepared");
    // stage_update_copy cleans up only after its own failures; once it has succeeded, removing the
    // copy falls to this function.
    if (!staged) remove_file(staging);
  }
  if (!staged) {
    write_failed(job, staged.error());
    journal.close();
    return staged;
  }
  options.checkpoint("prepared");

  options.report("waiting");
  bool swapped = false;
  // Each round asks about the old process first and tries the swap only when it has ended; a
  // failed swap is retried in the next round. With 3 checks and a 200 ms poll, three failures
  // sleep about 600 ms, as the last one pauses too. A count of zero ends in "failed" without a
  // try.
  for (int attempt = 0; attempt < options.timings.old_process_checks && !swapped; ++attempt) {
    if (!process::process_running(job.old_pid) && replace_executable(staging, job.target, backup)) {
      swapped = true;
      break;
    }
    std::this_thread::sleep_for(options.timings.old_process_poll);
  }
  if (!swapped) {
    remove_file(staging);
    Status written = write_failed(job, kBusy);
    journal.close();
    if (!written) return written;
    return fail("Could not replace the executable; the previous version was kept.");
  }
  options.checkpoint("swapped");
  // A journal left at "waiting" leads to the same recovery: the files decide.
  (void)journal.step("health");

  // Lives outside await_update_health so that the process can still be reached after that call
  // fails.
  std::optional<process::StartedProcess> started;
  if (await_update_health(job, options, started)) {
    journal.close();
    return {};
  }

  (void)journal.step("restoring");
  options.report("restoring");
  // The new version is ended before its file is replaced. There is nothing to kill when the launch
  // itself failed.
  if (started) process::kill_process_tree(*started, options.timings.kill_wait);
  options.checkpoint("restoring");
  bool restored = false;
  auto backup_digest = file_sha256_hex(backup);
  // A backup that is missing or whose digest differs from the old hash is never moved in; the
  // attempts are skipped and the result is "rollback-needed".
  if (backup_digest && backup_digest->hex == job.old_hash) {
    for (int attempt = 0; attempt < options.timings.restore_attempts; ++attempt) {
      // The roles turn round here: the backup becomes the replacement, and the new version ends up
      // under the ".failed-" name.
      if (replace_executable(backup, job.target, failed_copy)) {
        restored = true;
        break;
      }
      std::this_thread::sleep_for(options.timings.restore_pause);
    }
  }
  if (restored) options.checkpoint("restored");
  write_update_result(job, restored ? "rolled-back" : "rollback-needed");
  journal.close();
  if (!restored) {
    return fail("The update could not start. Your previous executable is preserved in the adjacent .bak file.");
  }
  // Started after the result is written and the journal closed. The apply still returns a failure,
  // although a working version is running again.
  start_restored_version(job.target);
  return fail("The new app could not start. The previous version was restored.");
}

}  // namespace vellumry::update
