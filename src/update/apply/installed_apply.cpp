#include "update/apply/installed_apply.hpp"

#include <optional>
#include <thread>

#include "common/json.hpp"
#include "common/utf8_text.hpp"
#include "files/atomic_write.hpp"
#include "files/file_digest.hpp"
#include "os/file_ops.hpp"
#include "os/fs_query.hpp"
#include "platform/process.hpp"
#include "update/apply/health_wait.hpp"
#include "update/files/update_files.hpp"
#include "update/installed/inventory.hpp"
#include "update/installed/registry.hpp"
#include "update/installed/verify_installation.hpp"

namespace vellumry::apply {
namespace {

namespace ops = file_ops;
namespace fs = std::filesystem;

struct Context {
  const update::UpdateJob& job;
  const fs::path& data_dir;
  const ApplyOptions& options;
  fs::path folder;
  fs::path backup;
  std::optional<process::StartedProcess> started;
};

Status write_result(const Context& c, const char* status, std::optional<bool> registration_restored = {}) {
  Json result = Json::object();
  result["status"] = status;
  result["version"] = c.job.manifest.version;
  result["backup"] = c.backup.string();
  if (registration_restored) result["registrationRestored"] = *registration_restored;
  return write_file_atomic(c.job.folder / "result.json", result);
}

Status activate_installed_update(Context& c) {
  c.options.report("installing");
  if (auto ran = c.options.installation.run_setup(*c.job.setup, c.folder); !ran) return ran;
  if (auto again = installed::verify_installation(c.job.target, {c.data_dir}); !again) return fail(again.error());
  auto exe = file_sha256_hex(c.job.target);
  if (!exe) return fail(exe.error());
  auto files = installed::inventory_installation(c.folder);
  if (!files) return fail(files.error());
  Json activation = Json::object();
  activation["version"] = c.job.manifest.version;
  activation["exeHash"] = exe->hex;
  activation["filesHash"] = installed::installation_files_digest(*files);
  if (auto written = write_file_atomic(c.job.folder / "activation.json", activation); !written) return written;
  if (auto written = write_result(c, "installed"); !written) return written;
  c.options.report("opening");
  auto started = process::launch_clean_process(c.job.target, {"--vellumry-update-health=" + c.job.id});
  if (!started) return fail(started.error());
  c.started = std::move(*started);
  switch (wait_for_health(*c.started, c.job, c.options)) {
    case HealthOutcome::confirmed: return write_result(c, "complete");
    case HealthOutcome::closed_after_report: return fail("The installed update closed during startup.");
    case HealthOutcome::not_confirmed: break;
  }
  return fail("The installed update did not open.");
}

// Moves `from` to `to` inside one parent folder; `to` must not exist.
bool rename_folder(const fs::path& from, const fs::path& to) {
  auto parent = ops::open_folder(from.parent_path());
  return parent && ops::rename_in(*parent, from.filename().string(), to.filename().string(), /*replace=*/false);
}

Status roll_back(Context& c, const installed::InstallationInventory& before,
                 const installed::RegistrationSnapshot& snapshot) {
  c.options.report("restoring");
  if (c.started) process::kill_process_tree(*c.started, c.options.timings.kill_wait);
  const fs::path failed = path_with_suffix(c.folder, ".failed-" + c.job.id);
  bool restored = false;
  bool registration = false;
  auto copy = installed::inventory_installation(c.backup);
  if (copy && *copy == before) {
    for (int attempt = 0; attempt < c.options.timings.restore_attempts && !restored; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(c.options.timings.restore_pause);
      if (fs_query::path_info(c.folder, /*follow_link=*/true) && !rename_folder(c.folder, failed)) continue;
      if (!rename_folder(c.backup, c.folder)) continue;
      restored = true;
      registration =
          static_cast<bool>(installed::restore_uninstall_registration(c.options.installation, c.folder, snapshot));
    }
  }
  write_result(c, restored ? "rolled-back" : "rollback-needed", registration);
  if (!restored) {
    return fail(
        "Setup could not finish. The complete previous application is preserved in its adjacent backup folder.");
  }
  if (auto previous = process::launch_clean_process(c.job.target, {})) previous->release();
  return fail("The installed update could not start. The previous application was restored.");
}

}  // namespace

Status apply_installed_update(const update::UpdateJob& job, const fs::path& data_dir, const ApplyOptions& options) {
  if (!job.setup) return fail("The installed update is missing its signed setup.");
  options.report("preparing");
  auto folder = installed::verify_installation(job.target, {data_dir});
  if (!folder) return fail(folder.error());
  Context c{job, data_dir, options, *folder, path_with_suffix(*folder, ".backup-" + job.id), std::nullopt};
  if (!is_valid_utf8(c.backup.string())) return fail("The installation folder's name is not valid text.");
  auto before = installed::inventory_installation(c.folder);
  if (!before) return fail(before.error());
  auto snapshot = installed::read_uninstall_registration(options.installation, c.folder);
  if (!snapshot) return fail(snapshot.error());

  // From here a failure before the installation is touched records "failed", so the
  // service does not keep offering a job whose recovery copy name is already taken.
  auto untouched_failure = [&](const std::string& text) -> Status {
    Json result = Json::object();
    result["status"] = "failed";
    result["version"] = job.manifest.version;
    result["backup"] = c.backup.string();
    write_file_atomic(job.folder / "result.json", result);
    return fail(text);
  };
  if (auto copied = installed::copy_installation_tree(c.folder, c.backup); !copied)
    return untouched_failure(copied.error());
  constexpr const char* kChanged = "The installation changed while preparing its recovery copy.";
  auto after = installed::inventory_installation(c.folder);
  if (!after) return untouched_failure(after.error());
  if (*after != *before) return untouched_failure(kChanged);
  auto copy = installed::inventory_installation(c.backup);
  if (!copy) return untouched_failure(copy.error());
  if (*copy != *before) return untouched_failure(kChanged);
  if (auto written = write_result(c, "prepared"); !written) return written;

  options.report("waiting");
  bool ended = false;
  for (int check = 0; check < options.timings.old_process_checks; ++check) {
    if (!process::process_running(job.old_pid)) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(options.timings.old_process_poll);
  }
  if (!ended) return untouched_failure("The running application is still busy. The installed version was kept.");

  if (auto activated = activate_installed_update(c)) return {};
  return roll_back(c, *before, *snapshot);
}

Status acknowledge_installed_health(const fs::path& job_folder, const fs::path& executable, const fs::path& data_dir,
                                    const std::string& running_version) {
  auto folder = installed::verify_installation(executable, {data_dir});
  if (!folder) return fail(folder.error());
  auto activation = update::read_update_json(job_folder / "activation.json", 65536);
  if (!activation) return fail(activation.error());
  constexpr const char* kFailed = "Installed update failed verification.";
  if (!activation->is_object() || string_member(*activation, "version") != running_version) return fail(kFailed);
  auto exe = file_sha256_hex(executable);
  if (!exe) return fail(exe.error());
  if (string_member(*activation, "exeHash") != exe->hex) return fail(kFailed);
  auto files = installed::inventory_installation(*folder);
  if (!files) return fail(files.error());
  if (string_member(*activation, "filesHash") != installed::installation_files_digest(*files)) return fail(kFailed);
  return {};
}

}  // namespace vellumry::apply
