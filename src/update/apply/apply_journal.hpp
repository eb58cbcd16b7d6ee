#pragma once
// The journal of an apply: one small file, updates/apply.json in the data folder,
// rewritten whole (atomically) before each step that changes the files beside the
// program, and removed when the apply ends on its own. A journal that outlives its apply
// process means the apply was killed; interrupted_apply.hpp finishes or undoes it.
//
// Steps, in order, and what the files may look like while each is recorded:
//   "staging"   the copy "<target>.updating-<id>" is being written; the target is the
//               previous version.
//   "waiting"   the staging copy is complete; the apply waits for the old process and
//               swaps. The target holds the previous version, or the swap happened (or
//               half happened: "<target>.bak" linked to the previous version, a
//               "<target>.bak.<uuid>.tmp" link, or the previous version under the
//               staging name after an exchange).
//   "health"    the swap happened; the new version is (being) started and its health
//               awaited.
//   "restoring" the new version failed; the previous one is being moved back.
//
// An installed apply (the member "installed" present) records, about the installation
// folder "<folder>" that holds the target:
//   "copying"   the recovery copy "<folder>.backup-<id>" is being written; the folder is
//               untouched.
//   "waiting"   the recovery copy is complete and checked; the apply waits for the old
//               process. The folder is untouched.
//   "installing" the setup runs (its process id recorded once known) over the folder,
//               which may hold anything from the previous to the new installation.
//   "health"    the new installation is activated; its version is (being) started.
//   "restoring" the folder is being moved aside and the recovery copy moved back.
// With it: the previous installation's files digest and its uninstall registration, which
// the recovery checks the recovery copy against and writes back.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "update/installed/registry.hpp"
#include "update/job/job.hpp"

namespace vellumry::update {

struct InstalledJournal {
  std::string files_hash;  // the installation files digest before the setup ran
  update::RegistrationSnapshot registration;
  std::uint32_t setup_pid = 0;  // the setup's process, once started; 0 before
};

struct ApplyJournal {
  std::string job;  // the job id
  std::filesystem::path target;
  std::string step;
  std::uint32_t pid = 0;  // the apply process
  std::string version;    // the new release
  std::string old_hash;   // SHA-256 of the previous version
  std::string new_hash;   // SHA-256 of the new version
  std::string nonce;      // what the new version's health report must carry
  std::optional<InstalledJournal> installed;
};

// <data>/updates/apply.json
std::filesystem::path apply_journal_path(const std::filesystem::path& data_dir);

Status write_apply_journal(const std::filesystem::path& data_dir, const ApplyJournal& journal);

// Nothing when there is no journal; an error when one is there but unreadable or not of
// this form (it is then removed by the caller: nothing can be done with it).
Result<std::optional<ApplyJournal>> read_apply_journal(const std::filesystem::path& data_dir);

void remove_apply_journal(const std::filesystem::path& data_dir);

// The journal an apply keeps of itself: each step is recorded before it changes anything,
// and the journal goes when the apply ends on its own.
class ApplyJournalSteps {
 public:
  ApplyJournalSteps(const std::filesystem::path& data_dir, const update::UpdateJob& job);
  Status step(const char* name);
  ApplyJournal& record() { return record_; }
  void close() { remove_apply_journal(data_dir_); }

 private:
  std::filesystem::path data_dir_;
  ApplyJournal record_;
};

}  // namespace vellumry::update
