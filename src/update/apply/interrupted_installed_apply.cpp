#include "update/apply/interrupted_installed_apply.hpp"

#include <signal.h>

#include <string>
#include <system_error>
#include <thread>

#include "files/bounded_read.hpp"
#include "files/path_compare.hpp"
#include "os/fs_query.hpp"
#include "platform/process.hpp"
#include "update/apply/health_wait.hpp"
#include "update/apply/installed_apply.hpp"
#include "update/apply/installed_restore.hpp"
#include "update/installed/identity.hpp"
#include "update/installed/inventory.hpp"

namespace vellumry::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool path_exists(const fs::path& path) { return static_cast<bool>(fs_query::path_info(path, /*follow_link=*/false)); }

std::optional<std::string> files_digest(const fs::path& folder) {
  auto files = update::inventory_installation(folder);
  if (!files) return std::nullopt;
  return update::installation_files_digest(*files);
}

void remove_tree(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// A setup that outlived its killed apply would go on writing into the folder that the
// recovery moves: it ends first, with everything it started (it leads its own group). The
// recorded id counts only while it still runs the setup over this folder, so that an id
// the system gave to another process since is left alone.
void end_orphaned_setup(std::uint32_t pid, const fs::path& folder) {
  if (pid == 0 || !process::process_running(pid)) return;
  auto command_line = read_regular_file("/proc/" + std::to_string(pid) + "/cmdline", 65536, /*follow_link=*/false);
  const std::string folder_argument = std::string("/D=") + folder.string() + '\0';
  if (!command_line || command_line->find(std::string(1, '\0') + folder_argument) == std::string::npos) return;
  ::kill(-static_cast<pid_t>(pid), SIGKILL);
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + process::kKillWaitLimit;
  while (process::process_running(pid) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
}

}  // namespace

std::optional<RecoveredApply> recover_installed_apply(const fs::path& data_dir, const ApplyJournal& journal,
                                                      const fs::path& job_folder, const RecoveringProcess& process) {
  const InstalledJournal& record = *journal.installed;
  const auto paths = installed_paths(journal.target.parent_path(), journal.job);
  // Run from the installation: also when the setup replaced the file since this process
  // started, and the system names it "<target> (deleted)".
  const auto& executable = process.executable;
  const bool runs_target =
      executable && (same_path(executable->parent_path(), paths.folder) || same_file(*executable, journal.target));

  RecoveredApply out;
  out.target = journal.target;
  out.portable = false;
  std::optional<bool> registration;
  auto restore_registration = [&] {
    registration = static_cast<bool>(update::restore_uninstall_registration(update::installation_identity(data_dir),
                                                                            paths.folder, record.registration));
  };

  if (journal.step == "copying" || journal.step == "waiting") {
    remove_tree(paths.backup);
    out.status = "failed";
  } else {
    if (process.health_job == journal.job && runs_target) return std::nullopt;
    end_orphaned_setup(record.setup_pid, paths.folder);
    if (health_confirmed(job_folder, journal.job, journal.version, journal.nonce) &&
        acknowledge_installed_health(job_folder, journal.target, data_dir, journal.version)) {
      out.status = "complete";
    } else if (files_digest(paths.folder) == record.files_hash) {
      restore_registration();
      out.status = path_exists(paths.backup) ? "failed" : "rolled-back";
      remove_tree(paths.backup);
    } else if (files_digest(paths.backup) == record.files_hash && move_recovery_copy_back(paths)) {
      restore_registration();
      out.status = "rolled-back";
      out.restart = runs_target;
    } else {
      out.status = "rollback-needed";
      registration = false;
    }
  }
  // The write would make a folder that someone removed again.
  if (path_exists(job_folder)) {
    (void)write_installed_result(job_folder, journal.version, paths, out.status.c_str(), registration);
  }
  return out;
}

}  // namespace vellumry::update
