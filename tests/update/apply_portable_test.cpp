// The portable apply with real processes: the new version is a small shell script that
// writes healthy.json (or not) and then sleeps or exits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <mutex>
#include <thread>

#include "apply_fixture.hpp"
#include "common/json.hpp"
#include "crypto/sha256.hpp"
#include "os/file_ops.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"
#include "update/apply/apply_journal.hpp"
#include "update/apply/portable_apply.hpp"
#include "update/apply/replace_executable.hpp"
#include "update/apply/staged_apply.hpp"

namespace vellumry::update {
namespace {

using namespace std::chrono_literals;
using test_support::kId;
using test_support::kNonce;
using test_support::PortableJob;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_health;
using test_support::write_text;
namespace fs = std::filesystem;

TEST(PortableApply, OutcomesWithRealProcesses) {
  // A start is logged as a name with its arguments, then the executable path, then a last field,
  // parted by bars. The new version gets one argument, the health flag with the job id; the
  // previous version gets none, so its line begins "previous |".
  const std::string swapped = "new --vellumry-update-health=" + std::string(kId) + "|";
  struct Row {
    const char* name;
    std::string behaviour;
    std::string error;      // empty: success
    std::string status;     // result.json status
    bool new_in_place;      // the target holds the new version afterwards
    bool previous_started;  // the rollback started the previous version again
    std::vector<std::string> words;
  };
  const std::string restored = "The new app could not start. The previous version was restored.";
  const std::vector<std::string> rollback_words = {"waiting", "opening", "restoring"};
  // exec turns the shell into sleep, so the "silent" and "wrong nonce" versions stay alive and
  // fail purely for lack of a valid confirmation. "confirms then exits" gets as far as "opened"
  // and is still rolled back, because it ends 0.2 s later: a confirmation alone does not settle
  // the apply. In "backup missing" the new version deletes the backup itself, so the rollback
  // finds nothing to restore.
  std::vector<Row> rows = {
      {"healthy",
       write_health(kNonce) + "\nexec sleep 30",
       "",
       "complete",
       true,
       false,
       {"waiting", "opening", "opened"}},
      {"silent", "exec sleep 30", restored, "rolled-back", false, true, rollback_words},
      {"wrong nonce", write_health("00000000-0000-4000-8000-000000000000") + "\nexec sleep 30", restored, "rolled-back",
       false, true, rollback_words},
      {"confirms then exits",
       write_health(kNonce) + "\nsleep 0.2\nexit 0",
       restored,
       "rolled-back",
       false,
       true,
       {"waiting", "opening", "opened", "restoring"}},
      {"backup missing", "rm -f \"$PORTABLE_EXECUTABLE_FILE.bak\"\nexec sleep 30",
       "The update could not start. Your previous executable is preserved in the adjacent .bak file.",
       "rollback-needed", true, false, rollback_words},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh job for each row keeps the backups, logs and journal of one outcome from counting
    // towards the next.
    PortableJob p(row.behaviour);
    ::setenv("NODE_OPTIONS", "--inspect", 1);
    // NODE_OPTIONS is set in this process just around the call, because started programs inherit
    // the environment by default. The last log field shows whether it was held back.
    auto applied = apply_portable_update(p.job, p.temp / "data", p.options);
    ::unsetenv("NODE_OPTIONS");
    if (row.error.empty()) {
      EXPECT_TRUE(applied) << applied.error();
    } else {
      ASSERT_FALSE(applied);
      EXPECT_EQ(applied.error(), row.error);
    }
    EXPECT_EQ(p.result(), R"({"status":")" + row.status + R"(","version":"1.4.0"})");
    // A rollback brings the old bytes back. With the backup gone that is impossible, so the new
    // version stays in place although the apply reports an error.
    EXPECT_EQ(read_text(p.target), row.new_in_place ? p.new_bytes : p.old_bytes);
    EXPECT_EQ(p.mode(p.target), 0751u) << "the swapped-in copy takes the target's mode";
    // The staging name carries the job id. A copy left here would make another apply of the same
    // job fail with "File exists", as the staging test below shows.
    EXPECT_FALSE(fs::exists(p.target.string() + ".updating-" + kId));
    if (row.status == "complete") {
      EXPECT_EQ(read_text(p.target.string() + ".bak"), p.old_bytes);
    }
    // The rejected version is set aside under the job id instead of being deleted.
    if (row.status == "rolled-back") {
      EXPECT_EQ(read_text(p.target.string() + ".failed-" + kId), p.new_bytes);
    }
    // The new version ran once, as the portable copy, without the stripped variables.
    EXPECT_EQ(p.log_lines("new"), swapped + p.target.string() + "|none\n");
    // The previous version logs from its own process, perhaps after the apply has returned, so
    // this polls for up to 200 x 10 ms = 2 s. Rows without a restart skip the wait.
    for (int i = 0; i < 200 && row.previous_started && p.log_lines("previous").empty(); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(p.log_lines("previous"), row.previous_started ? "previous |" + p.target.string() + "|none\n" : "");
    EXPECT_EQ(p.words, row.words);
    EXPECT_FALSE(fs::exists(apply_journal_path(p.temp / "data"))) << "an apply that ended keeps no journal";
  }
}

// An old process that does not end must stop the apply before the swap. The returned error says
// what became of the executable, while result.json gives the reason.
TEST(PortableApply, LiveOldProcessKeepsTargetAndLeavesNothingBehind) {
  PortableJob p(write_health(kNonce) + "\nexec sleep 30");
  auto old = process::launch_clean_process("/bin/sleep", {"30"});
  ASSERT_TRUE(old);
  p.job.old_pid = static_cast<std::uint32_t>(old->pid());
  auto applied = apply_portable_update(p.job, p.temp / "data", p.options);
  // The process is ended before the first fatal assertion, which would leave the test at once with
  // the sleep still running.
  process::kill_process_tree(*old, 2s);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "Could not replace the executable; the previous version was kept.");
  EXPECT_EQ(p.result(), R"({"status":"failed","message":"The running app or executable folder is still busy."})");
  EXPECT_EQ(read_text(p.target), p.old_bytes);
  // A single name in the folder means no .updating, .bak or .failed file was left.
  EXPECT_EQ(test_support::list_tree(p.target.parent_path()), std::set<std::string>{"vellumry"});
  EXPECT_EQ(p.log_lines("new"), "");
}

// Three staging files are told apart: one this run made and must remove, one of unknown origin
// that it must keep, and one that a journal claims and the next apply may clear.
TEST(PortableApply, FailedStagingRemovesItsCopyRecordsFailureAndAllowsTheNextTry) {
  PortableJob p(write_health(kNonce) + "\nexec sleep 30");
  {
    // The copy's write-back fails when the file is flushed (after the journal's file and
    // folder flushes).
    file_ops::FaultInjection full(file_ops::Op::flush, 3, ENOSPC);
    auto applied = apply_portable_update(p.job, p.temp / "data", p.options);
    ASSERT_FALSE(applied);
    // ENOSPC is 28 on Linux. The system's text is passed on unchanged, both as the returned error
    // and as the message in result.json.
    EXPECT_EQ(applied.error(), "No space left on device (os error 28)");
  }
  EXPECT_EQ(test_support::list_tree(p.target.parent_path()), std::set<std::string>{"vellumry"});
  EXPECT_EQ(p.result(), R"x({"status":"failed","message":"No space left on device (os error 28)"})x");
  EXPECT_EQ(read_text(p.target), p.old_bytes);
  // The injected fault ended with the block above, so flushes work again. The same job can be
  // retried under the same staging name only because the first try removed its copy.
  auto again = apply_portable_update(p.job, p.temp / "data", p.options);
  EXPECT_TRUE(again) << again.error();
  EXPECT_EQ(read_text(p.target), p.new_bytes);

  // A leftover staging file of the same job is not this run's: it stays, and the
  // system's text answers.
  PortableJob q(write_health(kNonce) + "\nexec sleep 30");
  write_text(q.target.string() + ".updating-" + kId, "left over");
  auto blocked = apply_portable_update(q.job, q.temp / "data", q.options);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "File exists (os error 17)");
  EXPECT_EQ(read_text(q.target.string() + ".updating-" + kId), "left over");

  // One that a killed apply recorded in its journal is removed by the next apply.
  ASSERT_TRUE(write_apply_journal(q.temp / "data", ApplyJournal{kId, q.target, "staging", 2147483646, "1.4.0",
                                                                q.job.old_hash, q.job.manifest.exe.sha256, kNonce}));
  // The journal now names this job and target in the "staging" phase, so the very file that
  // blocked the call above is cleared. This entry point also takes the path of the executable
  // doing the apply, which has to be the job's payload.
  auto next = apply_loaded_update(q.job, q.job.payload, q.temp / "data", q.options);
  EXPECT_TRUE(next) << next.error();
  EXPECT_EQ(read_text(q.target), q.new_bytes);
  EXPECT_EQ(test_support::list_tree(q.target.parent_path()), (std::set<std::string>{"vellumry", "vellumry.bak"}));
}

TEST(PortableApply, RefusesOtherExecutableChangedTargetAndCorruptStaging) {
  PortableJob p("exec sleep 30");
  // The target's own path stands in for the payload's and is refused.
  EXPECT_EQ(apply_loaded_update(p.job, p.target, p.temp / "data", p.options).error(),
            "Only the verified staged executable may apply this update.");
  // The bytes no longer match the job's old hash. The right payload path is passed this time, so
  // the call gets past the first refusal and reaches this one.
  write_text(p.target, "changed");
  EXPECT_EQ(apply_loaded_update(p.job, p.job.payload, p.temp / "data", p.options).error(),
            "The installed executable changed after this update was prepared.");
  PortableJob q("exec sleep 30");
  // The digest has the full 64 digits but is not that of the payload, so staging fails its check.
  // The listing below shows that no copy remains.
  q.job.manifest.exe.sha256 = std::string(64, '0');
  EXPECT_EQ(apply_portable_update(q.job, q.temp / "data", q.options).error(),
            "Update staging failed its integrity check.");
  EXPECT_EQ(test_support::list_tree(q.target.parent_path()), std::set<std::string>{"vellumry"});
}

TEST(ReplaceExecutable, PathRulesAndAnInjectedRenameFailureLeaveTheTargetWhole) {
  TempFolder temp;
  write_text(temp / "a/vellumry", "old");
  write_text(temp / "a/new", "new");
  write_text(temp / "b/new", "new");
  struct Row {
    fs::path replacement, target, backup;
    std::string error;
  };
  const std::string share = "Update paths must share the executable directory.";
  const std::string invalid = "Invalid executable replacement paths.";
  // The first two rows put the replacement or the backup in another folder. Bare names are refused
  // too, although their parents are equally empty. Next the replacement equals the backup, then
  // the target. The last row passes the path rules and gets the system's own text for a missing
  // file.
  std::vector<Row> rows = {
      {temp / "b/new", temp / "a/vellumry", temp / "a/vellumry.bak", share},
      {temp / "a/new", temp / "a/vellumry", temp / "b/vellumry.bak", share},
      {"new", "vellumry", "vellumry.bak", share},
      {temp / "a/new", temp / "a/vellumry", temp / "a/new", invalid},
      {temp / "a/vellumry", temp / "a/vellumry", temp / "a/x", invalid},
      {temp / "a/absent", temp / "a/vellumry", temp / "a/vellumry.bak", "No such file or directory (os error 2)"},
  };
  for (const auto& row : rows) {
    auto replaced = replace_executable(row.replacement, row.target, row.backup);
    ASSERT_FALSE(replaced) << row.error;
    EXPECT_EQ(replaced.error(), row.error);
  }
  // The swap takes at least two renames. Whether the first or the second fails, the error is the
  // same and both files still hold their own bytes under their own names.
  for (unsigned nth : {1u, 2u}) {
    file_ops::FaultInjection broken(file_ops::Op::rename, nth, EIO);
    auto replaced = replace_executable(temp / "a/new", temp / "a/vellumry", temp / "a/vellumry.bak");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "The system could not atomically replace the executable.");
    EXPECT_EQ(read_text(temp / "a/vellumry"), "old");
    EXPECT_EQ(read_text(temp / "a/new"), "new");
  }
  // The failed tries leave a .bak behind. The call below succeeds with it present and ends with
  // the old bytes in it.
  EXPECT_EQ(test_support::list_tree(temp / "a"), (std::set<std::string>{"new", "vellumry", "vellumry.bak"}));
  ASSERT_TRUE(replace_executable(temp / "a/new", temp / "a/vellumry", temp / "a/vellumry.bak"));
  EXPECT_EQ(read_text(temp / "a/vellumry"), "new");
  EXPECT_EQ(read_text(temp / "a/vellumry.bak"), "old");
  // The replacement is moved into place, not copied, so its own name is gone.
  EXPECT_FALSE(fs::exists(temp / "a/new"));
}

}  // namespace
}  // namespace vellumry::update
