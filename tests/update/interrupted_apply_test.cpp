// A portable apply killed at each of its steps, and what the next start makes of the
// files and the journal it left: a working program of one version and no leftovers.
#include "update/apply/interrupted_apply.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "apply_fixture.hpp"
#include "update/apply/apply_journal.hpp"
#include "update/apply/portable_apply.hpp"

namespace vellumry::update {
namespace {

using namespace std::chrono_literals;
using test_support::kId;
using test_support::kNonce;
using test_support::PortableJob;
using test_support::read_text;
using test_support::write_health;
using test_support::write_text;
namespace fs = std::filesystem;

const std::string kFailedCopy = std::string("vellumry.failed-") + kId;
const std::set<std::string> kAlone = {"vellumry"};
const std::set<std::string> kWithBackup = {"vellumry", "vellumry.bak"};
const std::set<std::string> kWithFailedCopy = {"vellumry", kFailedCopy};

fs::path data_of(PortableJob& p) { return p.temp / "data"; }
fs::path journal_of(PortableJob& p) { return apply_journal_path(data_of(p)); }

ApplyJournal journal_for(PortableJob& p, const char* step, std::uint32_t pid) {
  return ApplyJournal{kId, p.target, step, pid, "1.4.0", p.job.old_hash, p.job.manifest.exe.sha256, kNonce};
}

// A missing result.json reads as an empty status, which the tables use for "nothing settled".
std::string result_status(PortableJob& p) {
  if (!fs::exists(p.folder / "result.json")) return "";
  return parse_json(p.result()).value().value("status", "");
}

// Ends new versions that outlived the killed apply. Their log lines start with "new" and end in
// the process id after the last bar, so "new --flag|4242" gives 4242. Searching from the end keeps
// a bar among the arguments from being taken for the separator.
void end_new_version(PortableJob& p) {
  std::istringstream lines(read_text(p.log));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("new")) ::kill(std::stoi(line.substr(line.rfind('|') + 1)), SIGKILL);
  }
}

TEST(InterruptedApply, KilledAtEveryStepTheNextStartLeavesOneWorkingVersion) {
  // exec puts sleep in the shell's place under the same process id, so the id the shell had still
  // names the process to end.
  const std::string confirms = write_health(kNonce) + "\nexec sleep 30";
  struct Row {
    const char* step;
    std::string behaviour;  // the new version's
    bool wait_for_health;   // the new version confirms on its own before the next start
    std::string status;     // result.json afterwards
    bool new_in_place;
    std::set<std::string> beside;
    bool restart;  // the starting copy hands over to the restored previous version
  };
  // Up to "prepared" the target is untouched, so the job just failed. From "swapped" on the new
  // version is in place and is moved back unless it confirmed; at "swapped" and "installed" no
  // confirmation exists yet, even for a version that would give one. At "restored" the old program
  // is already back before the next start, so that start has nothing to hand over to.
  const std::vector<Row> rows = {
      {"staging", confirms, false, "failed", false, kAlone, false},
      {"prepared", confirms, false, "failed", false, kAlone, false},
      {"swapped", confirms, false, "rolled-back", false, kWithFailedCopy, true},
      {"installed", confirms, false, "rolled-back", false, kWithFailedCopy, true},
      {"health", confirms, true, "complete", true, kWithBackup, false},
      {"health", "exec sleep 30", false, "rolled-back", false, kWithFailedCopy, true},
      {"restoring", "exec sleep 30", false, "rolled-back", false, kWithFailedCopy, true},
      {"restored", "exec sleep 30", false, "rolled-back", false, kWithFailedCopy, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.step) + (row.wait_for_health ? " (confirmed)" : ""));
    PortableJob p(row.behaviour);
    p.options.health_limit = 300ms;
    ASSERT_TRUE(test_support::killed_at_step(
        row.step, p.options, [&] { return static_cast<bool>(apply_portable_update(p.job, data_of(p), p.options)); }))
        << "the apply did not reach " << row.step;
    ASSERT_TRUE(fs::exists(journal_of(p))) << "a killed apply leaves its journal";
    // Waits at most 500 times 10 ms, about 5 seconds, and only in the confirming row. A
    // confirmation that never comes shows up below as a wrong status.
    for (int i = 0; i < 500 && row.wait_for_health && !fs::exists(p.folder / "healthy.json"); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    end_new_version(p);

    auto recovered = recover_interrupted_apply(data_of(p), RecoveringProcess{p.target, std::nullopt, {}});
    EXPECT_EQ(recovered.status, row.status);
    EXPECT_EQ(recovered.restart, row.restart);
    EXPECT_EQ(result_status(p), row.status);
    EXPECT_EQ(read_text(p.target), row.new_in_place ? p.new_bytes : p.old_bytes);
    EXPECT_EQ(test_support::list_tree(p.target.parent_path()), row.beside);
    EXPECT_FALSE(fs::exists(journal_of(p)));
  }
}

// Here no apply runs: each row lays out the files by hand, and a journal naming the step is
// written over them. This reaches states between two recorded steps, which killing at a step
// cannot.
TEST(InterruptedApply, RecoveryTable) {
  struct Row {
    const char* name;
    const char* step;
    std::function<void(PortableJob&)> arrange;
    std::string status;  // empty: nothing settled
    bool new_in_place;
    std::set<std::string> beside;
    bool journal_kept = false;
    bool apply_runs = false;
    std::optional<std::string> health_job;
  };
  auto swapped = [](PortableJob& p) {
    write_text(p.target.string() + ".bak", p.old_bytes);
    write_text(p.target, p.new_bytes);
  };
  const std::string staging = std::string(".updating-") + kId;
  const std::vector<Row> rows = {
      {"the apply still runs",
       "waiting",
       [&](PortableJob& p) { write_text(p.target.string() + staging, "half"); },
       "",
       false,
       {"vellumry", "vellumry" + staging},
       true,
       true},
      {"a half-written staging copy", "staging",
       [&](PortableJob& p) { write_text(p.target.string() + staging, "half"); }, "failed", false, kAlone},
      {"a swap that only linked the backup", "waiting",
       [&](PortableJob& p) {
         // The old program is still in place, and both backup names are hard links to that same
         // file. Recovery must remove the extra names and the staging copy without touching the
         // target.
         write_text(p.target.string() + staging, p.new_bytes);
         fs::create_hard_link(p.target, p.target.string() + ".bak");
         fs::create_hard_link(p.target, p.target.string() + ".bak.0f8fad5b-d9cb-469f-a165-70867728950e.tmp");
       },
       "failed", false, kAlone},
      {"an exchange that left the previous version under the staging name", "waiting",
       [&](PortableJob& p) {
         // The only copy of the old version now has the staging name. Removing it as a leftover
         // would lose the version to go back to.
         write_text(p.target.string() + staging, p.old_bytes);
         write_text(p.target, p.new_bytes);
       },
       "rolled-back", false, kWithFailedCopy},
      {"a new version that confirmed", "health",
       [&](PortableJob& p) {
         swapped(p);
         write_text(p.folder / "healthy.json", test_support::healthy_json(kNonce));
       },
       "complete", true, kWithBackup},
      {"a confirmation with another nonce", "health",
       [&](PortableJob& p) {
         // A confirmation counts only with the nonce in the journal, so this one is treated as if
         // the new version had stayed silent.
         swapped(p);
         write_text(p.folder / "healthy.json", test_support::healthy_json("00000000-0000-4000-8000-000000000000"));
       },
       "rolled-back", false, kWithFailedCopy},
      {"the new version's own health run", "health", swapped, "", true, kWithBackup, true, false, kId},
      {"a changed backup", "health",
       [&](PortableJob& p) {
         // The backup no longer has the old version's bytes, so it is not put back: the new
         // version stays and the status asks for a rollback instead.
         swapped(p);
         write_text(p.target.string() + ".bak", "changed");
       },
       "rollback-needed", true, kWithBackup},
      {"a move back that finished", "restoring",
       [&](PortableJob& p) { write_text(p.target.string() + ".failed-" + kId, p.new_bytes); }, "rolled-back", false,
       kWithFailedCopy},
      {"a target someone else replaced", "health", [&](PortableJob& p) { write_text(p.target, "other"); }, "", false,
       kAlone},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PortableJob p("exec sleep 30");
    row.arrange(p);
    ASSERT_TRUE(write_apply_journal(data_of(p), journal_for(p, row.step, 2147483646)));
    // The executable is not the target, so no row may ask for a restart, even after a rollback.
    // The function answers from the row whether the recorded process runs, whatever id it is
    // given.
    auto recovered = recover_interrupted_apply(
        data_of(p),
        RecoveringProcess{p.temp / "elsewhere", row.health_job, [&](std::uint32_t) { return row.apply_runs; }});
    EXPECT_EQ(recovered.status, row.status);
    EXPECT_FALSE(recovered.restart) << "this process does not run the target";
    EXPECT_EQ(result_status(p), row.status);
    // Leaves out the row whose target someone else replaced: its bytes are neither version's, so
    // new_in_place says nothing there.
    if (!row.status.empty() || row.journal_kept) {
      EXPECT_EQ(read_text(p.target), row.new_in_place ? p.new_bytes : p.old_bytes);
    }
    EXPECT_EQ(test_support::list_tree(p.target.parent_path()), row.beside);
    EXPECT_EQ(fs::exists(journal_of(p)), row.journal_kept);
  }

  PortableJob p("exec sleep 30");
  // The job value is a relative path instead of an id, and the other members are absent. Recovery
  // must settle nothing and leave the target alone, but still remove the journal so that later
  // starts do not meet it again.
  write_text(journal_of(p), R"({"job":"../../etc"})");
  EXPECT_EQ(recover_interrupted_apply(data_of(p), {}).status, "");
  EXPECT_FALSE(fs::exists(journal_of(p))) << "a journal that cannot be used is dropped";
  EXPECT_EQ(read_text(p.target), p.old_bytes);
}

}  // namespace
}  // namespace vellumry::update
