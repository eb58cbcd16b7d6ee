#pragma once
// What the next start, or the next apply, does with the journal of an installed apply
// whose process was killed (apply_journal.hpp). The setup that apply started is ended
// first, should it still run; then the folders decide:
//
//   killed before the setup ran ("copying", "waiting")
//                                  result "failed"; the recovery copy, complete or not,
//                                  is removed: the installation was never touched
//   this process is the new version started to confirm this job
//                                  nothing: it confirms as usual, and the next start
//                                  finds the confirmation
//   the new version confirmed, and the installation is still the activated one
//                                  finished: result "complete"; the recovery copy stays
//   the installation is the previous one (the setup changed nothing, or the move back
//   finished)                      the registration written back; result "failed" when
//                                  the recovery copy is still there (it is removed),
//                                  else "rolled-back"
//   anything else                  undone: the installation moved to "<folder>.failed-<id>"
//                                  and the checked recovery copy moved back, the
//                                  registration written back, result "rolled-back";
//                                  "rollback-needed" when the recovery copy is missing or
//                                  changed
#include <filesystem>
#include <optional>

#include "update/apply/apply_journal.hpp"
#include "update/apply/interrupted_apply.hpp"

namespace vellumry::update {

// Nothing when the journal must stay (the new version's own health run); else what was
// settled. `journal.installed` is set.
std::optional<RecoveredApply> recover_installed_apply(const std::filesystem::path& data_dir,
                                                      const ApplyJournal& journal,
                                                      const std::filesystem::path& job_folder,
                                                      const RecoveringProcess& process);

}  // namespace vellumry::update
