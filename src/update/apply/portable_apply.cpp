#include "update/apply/portable_apply.hpp"

#include <optional>
#include <thread>

#include "common/json.hpp"
#include "files/atomic_write.hpp"
#include "files/file_digest.hpp"
#include "os/file_ops.hpp"
#include "platform/file_copy.hpp"
#include "platform/process.hpp"
#include "update/apply/health_wait.hpp"
#include "update/apply/replace_executable.hpp"

namespace vellumry::apply {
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
Status stage_copy(const update::UpdateJob& job, const std::filesystem::path& staging, bool& created) {
  auto folder = ops::open_folder(staging.parent_path());
  if (!folder) return fail(folder.error().text());
  auto target_info = ops::info_in(*folder, job.target.filename().string(), /*follow_link=*/false);
  if (!target_info) return fail(target_info.error().text());
  auto out = ops::create_new_file(*folder, staging.filename().string(), 0600);
  if (!out) return fail(out.error().text());
  created = true;
  auto in = ops::open_for_reading(job.payload, /*follow_link=*/true);
  if (!in) return fail(in.error().text());
  if (auto copied = platform::copy_file_contents(in->handle, *out); !copied) return fail(copied.error().text());
  if (auto moded = ops::set_mode(*out, target_info->mode); !moded) return fail(moded.error().text());
  if (auto flushed = ops::flush(*out); !flushed) return fail(flushed.error().text());
  if (auto closed = out->close(); !closed) return fail(closed.error().text());
  return {};
}

void remove_file(const std::filesystem::path& path) {
  if (auto folder = ops::open_folder(path.parent_path())) ops::unlink_in(*folder, path.filename().string());
}

std::vector<std::pair<std::string, std::string>> portable_marker(const update::UpdateJob& job) {
  // No wrapper script re-exports this on Linux: the started copy must still know that
  // it is the portable executable, or it could never update again.
  return {{"PORTABLE_EXECUTABLE_FILE", job.target.string()}};
}

Status await_update_health(const update::UpdateJob& job, const ApplyOptions& options,
                           std::optional<process::StartedProcess>& slot) {
  if (auto written = write_update_result(job, "installed"); !written) return written;
  options.report("opening");
  auto started =
      process::launch_clean_process(job.target, {"--vellumry-update-health=" + job.id}, portable_marker(job));
  if (!started) return fail(started.error());
  slot = std::move(*started);
  switch (wait_for_health(*slot, job, options)) {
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

Status stage_update_copy(const update::UpdateJob& job, const std::filesystem::path& staging) {
  bool created = false;
  Status staged = stage_copy(job, staging, created);
  if (staged) {
    auto digest = file_sha256_hex(staging);
    if (!digest)
      staged = fail(digest.error());
    else if (digest->hex != job.manifest.exe.sha256)
      staged = fail("Update staging failed its integrity check.");
  }
  if (!staged && created) remove_file(staging);
  return staged;
}

Status apply_portable_update(const update::UpdateJob& job, const ApplyOptions& options) {
  const auto staging = path_with_suffix(job.target, ".updating-" + job.id);
  const auto backup = path_with_suffix(job.target, ".bak");
  const auto failed_copy = path_with_suffix(job.target, ".failed-" + job.id);

  // Nothing is touched yet: a failure removes what this run made and records the
  // failure, so that the next check fetches a fresh job instead of retrying this one.
  Status staged = stage_update_copy(job, staging);
  if (staged) {
    staged = write_update_result(job, "prepared");
    if (!staged) remove_file(staging);
  }
  if (!staged) {
    write_failed(job, staged.error());
    return staged;
  }

  options.report("waiting");
  bool swapped = false;
  for (int attempt = 0; attempt < options.timings.old_process_checks && !swapped; ++attempt) {
    if (!process::process_running(job.old_pid) && replace_executable(staging, job.target, backup)) {
      swapped = true;
      break;
    }
    std::this_thread::sleep_for(options.timings.old_process_poll);
  }
  if (!swapped) {
    remove_file(staging);
    if (auto written = write_failed(job, kBusy); !written) return written;
    return fail("Could not replace the executable; the previous version was kept.");
  }

  std::optional<process::StartedProcess> started;
  if (await_update_health(job, options, started)) return {};

  options.report("restoring");
  if (started) process::kill_process_tree(*started, options.timings.kill_wait);
  bool restored = false;
  auto backup_digest = file_sha256_hex(backup);
  if (backup_digest && backup_digest->hex == job.old_hash) {
    for (int attempt = 0; attempt < options.timings.restore_attempts; ++attempt) {
      if (replace_executable(backup, job.target, failed_copy)) {
        restored = true;
        break;
      }
      std::this_thread::sleep_for(options.timings.restore_pause);
    }
  }
  write_update_result(job, restored ? "rolled-back" : "rollback-needed");
  if (!restored) {
    return fail("The update could not start. Your previous executable is preserved in the adjacent .bak file.");
  }
  if (auto previous = process::launch_clean_process(job.target, {}, portable_marker(job))) previous->release();
  return fail("The new app could not start. The previous version was restored.");
}

}  // namespace vellumry::apply
