/*
 * Settles an apply whose journal outlived its process, judging mainly by the SHA-256 of the file
 * at the target path. The recovery first decides whether the journal may be touched at all and
 * hands installed copies to recover_installed_apply. For a portable copy it tidies the
 * neighbouring files, picks a status, writes that to the job folder and removes the journal. Its
 * answer can then go to start_recovered_version, which launches the version that was moved back.
 */
#include "update/apply/interrupted_apply.hpp"

#include <unistd.h>

#include "common/json.hpp"
#include "files/atomic_write.hpp"
#include "files/file_digest.hpp"
#include "files/path_compare.hpp"
#include "files/stale_temps.hpp"
#include "os/file_ops.hpp"
#include "os/fs_query.hpp"
#include "platform/process.hpp"
#include "update/apply/apply_journal.hpp"
#include "update/apply/apply_options.hpp"
#include "update/apply/health_wait.hpp"
#include "update/apply/interrupted_installed_apply.hpp"
#include "update/apply/replace_executable.hpp"
#include "update/job/job.hpp"

namespace vellumry::update {
namespace {

namespace ops = file_ops;
namespace fs = std::filesystem;

constexpr const char* kInterrupted =
    "The update was interrupted before it was installed. The previous version was kept.";

// A file that cannot be read gives no value, and an empty optional equals no hash, so such a file
// passes neither as the previous version nor as the new one.
std::optional<std::string> digest_of(const fs::path& path) {
  auto digest = file_sha256_hex(path);
  if (!digest) return std::nullopt;
  return digest->hex;
}

void remove_in(const fs::path& path) {
  if (auto folder = ops::open_folder(path.parent_path())) (void)ops::unlink_in(*folder, path.filename().string());
}

void write_result(const fs::path& job_folder, const ApplyJournal& journal, const std::string& status) {
  // The write would make a folder that someone removed again.
  if (!fs_query::path_info(job_folder, /*follow_link=*/false)) return;
  Json result = Json::object();
  result["status"] = status;
  if (status == "failed") {
    result["message"] = kInterrupted;
  } else {
    result["version"] = journal.version;
  }
  (void)write_file_atomic(job_folder / "result.json", result);
}

// Leftovers that never belong to a settled apply: the staging copy (kept as the backup
// when it is the previous version that an exchange left under its name) and the
// temporary links of a swap or a move back.
void tidy_beside(const ApplyJournal& journal, const fs::path& staging, const fs::path& backup,
                 const fs::path& failed_copy, bool target_is_new) {
  auto folder = ops::open_folder(journal.target.parent_path());
  if (!folder) return;
  if (fs_query::path_info(staging, /*follow_link=*/false)) {
    // The staging file is renamed only while the target is new and the backup is not the previous
    // version. With a good backup in place, a second copy of the old file is simply unlinked.
    if (target_is_new && digest_of(staging) == journal.old_hash && digest_of(backup) != journal.old_hash) {
      (void)ops::rename_in(*folder, staging.filename().string(), backup.filename().string());
    } else {
      (void)ops::unlink_in(*folder, staging.filename().string());
    }
  }
  const std::string backup_name = backup.filename().string();
  const std::string failed_name = failed_copy.filename().string();
  remove_stale_temps(*folder, [&](std::string_view name) { return name == backup_name || name == failed_name; });
}

}  // namespace

RecoveredApply recover_interrupted_apply(const fs::path& data_dir, const RecoveringProcess& process) {
  auto read = read_apply_journal(data_dir);
  if (!read) {
    remove_apply_journal(data_dir);
    return {};
  }
  if (!*read) return {};
  const ApplyJournal& journal = **read;
  const std::function<bool(std::uint32_t)> running =
      process.apply_running ? process.apply_running : std::function<bool(std::uint32_t)>(process::process_running);
  // A journal carrying this process's own id is recovered without asking `running`. For another
  // id, a process that still runs leaves the journal as it is.
  if (journal.pid != static_cast<std::uint32_t>(::getpid()) && running(journal.pid)) return {};
  auto job_folder = update::update_job_dir(data_dir, journal.job);
  if (!job_folder) {
    remove_apply_journal(data_dir);
    return {};
  }
  if (journal.installed) {
    auto settled = recover_installed_apply(data_dir, journal, *job_folder, process);
    // No value means the journal must stay for a later start, so this return has to come before
    // the removal.
    if (!settled) return {};
    remove_apply_journal(data_dir);
    return std::move(*settled);
  }

  const auto staging = path_with_suffix(journal.target, ".updating-" + journal.job);
  const auto backup = path_with_suffix(journal.target, ".bak");
  const auto failed_copy = path_with_suffix(journal.target, ".failed-" + journal.job);
  const auto& executable = process.executable;
  // Worked out before replace_executable changes which file the target path names.
  const bool runs_target =
      executable && (same_path(*executable, journal.target) || same_file(*executable, journal.target));
  const auto target_digest = digest_of(journal.target);
  const bool target_is_new = target_digest == journal.new_hash;
  // Returning ahead of tidy_beside leaves the files and the journal untouched for the health run.
  if (target_is_new && process.health_job == journal.job) return {};
  // Tidying comes before the status is chosen because it can rename the staging copy to the backup
  // name, and the rollback below checks the digest of that very file.
  tidy_beside(journal, staging, backup, failed_copy, target_is_new);

  RecoveredApply out;
  out.target = journal.target;
  if (target_is_new) {
    if (health_confirmed(*job_folder, journal.job, journal.version, journal.nonce)) {
      out.status = "complete";
    } else if (digest_of(backup) == journal.old_hash && replace_executable(backup, journal.target, failed_copy)) {
      out.status = "rolled-back";
      out.restart = runs_target;
    } else {
      out.status = "rollback-needed";
    }
  } else if (target_digest == journal.old_hash) {
    // A backup that is only the target's second name is what a swap cut short leaves.
    if (same_file(backup, journal.target)) remove_in(backup);
    // "health" and "restoring" are recorded after the swap, so finding the previous version then
    // means it was moved back. With "waiting" recorded, the same file gives "failed".
    out.status = journal.step == "health" || journal.step == "restoring" ? "rolled-back" : "failed";
  }
  // A target matching neither hash leaves the status empty: no result is written, but the journal
  // still goes. Writing first means that a kill between the two lines leaves a journal to recover
  // from.
  if (!out.status.empty()) write_result(*job_folder, journal, out.status);
  remove_apply_journal(data_dir);
  return out;
}

void start_restored_version(const fs::path& target) {
  if (auto started = process::launch_clean_process(target, {}, portable_environment(target))) {
    started->release();
  }
}

void start_recovered_version(const RecoveredApply& recovered) {
  if (recovered.portable) {
    start_restored_version(recovered.target);
  } else if (auto started = process::launch_clean_process(recovered.target, {})) {
    started->release();
  }
}

}  // namespace vellumry::update
