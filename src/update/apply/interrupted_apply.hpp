#pragma once
// What the next start of either version, or the next apply, does with the journal of an
// apply whose process was killed (apply_journal.hpp). An installed apply's is settled in
// interrupted_installed_apply.hpp; a portable apply's by what the files beside the target
// hold, so that it does the right thing whichever step the kill cut short:
//
//   the apply process still runs         nothing: it is not interrupted
//   this process is the new version      nothing: it confirms its health as usual, and
//   started to confirm this job          the next start finds the confirmation
//   target = new, its health confirmed   finished: result "complete"; the backup stays
//   target = new, health not confirmed   undone: the backup moved back (the new version
//                                        becomes "<target>.failed-<id>"), result
//                                        "rolled-back", or "rollback-needed" when the
//                                        backup is missing or changed
//   target = previous, swap not reached  result "failed": nothing was installed
//   target = previous, after the swap    result "rolled-back": the move back finished
//   target = anything else               left as it is: someone else changed it
//
// Always: the staging copy, the swap's temporary links and a backup that is only a
// second name of the target are removed, then the journal. A staging copy holding the
// previous version (an exchange cut short) becomes the backup first.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vellumry::update {

struct RecoveredApply {
  std::string status;  // the result written; empty when nothing was settled
  // The previous version was moved back under the target that this process runs from:
  // this process is the failed new version and must hand over to the previous one.
  bool restart = false;
  std::filesystem::path target;
  bool portable = true;  // else an installed copy's apply
};

// Who asks, for the journal's recovery.
struct RecoveringProcess {
  std::optional<std::filesystem::path> executable;  // the program it runs as (for `restart`)
  std::optional<std::string> health_job;            // the job it was started to confirm
  // Whether the journal's apply process still runs; the system's process table by default.
  std::function<bool(std::uint32_t)> apply_running;
};

RecoveredApply recover_interrupted_apply(const std::filesystem::path& data_dir, const RecoveringProcess& process);

// Starts the previous version again as the portable copy at `target`, unwatched.
void start_restored_version(const std::filesystem::path& target);

// Starts the version a recovery moved back (`restart`), as the kind of copy it is.
void start_recovered_version(const RecoveredApply& recovered);

}  // namespace vellumry::update
