// An installed apply killed at each of its steps, and what the next start makes of the
// folders, the registration and the journal it left: one working installation of one
// version, the setup it started ended, and no leftovers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "installed_fixture.hpp"
#include "os/file_ops.hpp"
#include "platform/process.hpp"
#include "update/apply/apply_journal.hpp"
#include "update/apply/installed_apply.hpp"
#include "update/apply/installed_restore.hpp"
#include "update/apply/interrupted_apply.hpp"
#include "update/installed/inventory.hpp"
#include "update/installed/setup_runner.hpp"

namespace vellumry::update {
namespace {

using test_support::kId;

const std::string kBackup = std::string("app.backup-") + kId;
const std::string kFailed = std::string("app.failed-") + kId;

// The folders beside the installation (not below them).
std::set<std::string> beside(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.parent_path())) names.insert(entry.path().filename());
  return names;
}

// A job whose setup waits a moment, then puts the next version in place and registers
// 1.4.0, as a setup would; `setup_wrote` marks that it got that far.
struct KilledJob : InstalledJob {
  fs::path setup_wrote = temp / "setup-wrote";
  std::string new_bytes;
  KilledJob() {
    next_version("exec sleep 30\n");
    write_script(*job.setup, "sleep 0.3\nD=${4#/D=}\ncp '" + (temp / "next").string() +
                                 "' \"$D/vellumry.part\" && mv \"$D/vellumry.part\" \"$D/vellumry\"\n" +
                                 "printf '%s' '{\"DisplayVersion\":{\"type\":1,\"data\":\"1.4.0\"}}' > '" +
                                 registry_key_file(profile, profile.uninstall_key).string() + "'\ntouch '" +
                                 setup_wrote.string() + "'\n");
    options.installation.run_setup = [this](const fs::path& setup, const fs::path& folder,
                                            const SetupStarted& started) {
      return run_setup(setup, folder, options.timings, started);
    };
    options.health_limit = 300ms;
  }
  // The new version's shell text after "#!/bin/sh".
  void next_version(const std::string& body) {
    new_bytes = "#!/bin/sh\n" + body;
    write_text(temp / "next", new_bytes);
    ::chmod((temp / "next").c_str(), 0755);
  }
  std::string status() {
    if (!fs::exists(job.folder / "result.json")) return "";
    return parse_json(result()).value().value("status", "");
  }
};

TEST(InterruptedInstalledApply, KilledAtEveryStepTheNextStartLeavesOneWorkingInstallation) {
  struct Row {
    const char* step;
    bool confirms;  // the new version confirms its health before the next start
    std::string status;
    bool new_in_place;
    std::set<std::string> beside;
    bool restart;  // the starting copy (the target) hands over to the restored previous version
  };
  const std::vector<Row> rows = {
      {"copying", true, "failed", false, {"app"}, false},
      {"prepared", true, "failed", false, {"app"}, false},
      {"installing", true, "failed", false, {"app"}, false},
      {"installed", true, "rolled-back", false, {"app", kFailed}, true},
      {"health", true, "complete", true, {"app", kBackup}, false},
      {"health", false, "rolled-back", false, {"app", kFailed}, true},
      {"restoring", false, "rolled-back", false, {"app", kFailed}, true},
      {"restored", false, "rolled-back", false, {"app", kFailed}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.step) + (row.confirms ? " (confirming)" : ""));
    KilledJob j;
    j.next_version(row.confirms ? j.new_version() : "echo \"new $*|$$\" >> '" + j.log.string() + "'\nexec sleep 30\n");
    const std::string old_bytes = read_text(j.exe);
    ASSERT_TRUE(test_support::killed_at_step(
        row.step, j.options,
        [&] { return static_cast<bool>(update::apply_installed_update(j.job, j.data, j.options)); }))
        << "the apply did not reach " << row.step;
    ASSERT_TRUE(fs::exists(apply_journal_path(j.data))) << "a killed apply leaves its journal";
    for (int i = 0; i < 500 && row.confirms && row.status == "complete" && !fs::exists(j.job.folder / "healthy.json");
         ++i) {
      std::this_thread::sleep_for(10ms);
    }

    auto recovered = update::recover_interrupted_apply(j.data, RecoveringProcess{j.exe, std::nullopt, {}});
    EXPECT_EQ(recovered.status, row.status);
    EXPECT_EQ(recovered.restart, row.restart);
    EXPECT_FALSE(recovered.portable);
    EXPECT_EQ(j.status(), row.status);
    EXPECT_EQ(read_text(j.exe), row.new_in_place ? j.new_bytes : old_bytes);
    EXPECT_EQ(beside(j.app), row.beside);
    EXPECT_FALSE(fs::exists(apply_journal_path(j.data)));
    EXPECT_EQ(j.value(j.profile.uninstall_key, "DisplayVersion"), row.new_in_place ? "\"1.4.0\"" : "\"1.3.3\"");
    EXPECT_TRUE(verify_installation(j.exe, {j.data})) << "a working installation";
    if (std::string(row.step) == "installing") {
      std::this_thread::sleep_for(500ms);
      EXPECT_FALSE(fs::exists(j.setup_wrote)) << "the setup the killed apply started was ended";
      EXPECT_EQ(read_text(j.exe), old_bytes);
    }
  }
}

TEST(InterruptedInstalledApply, RecoveryTable) {
  struct Row {
    const char* name;
    std::function<void(KilledJob&)> arrange;
    std::string status;
    std::set<std::string> beside;
    bool runs_installation = false;  // the starting copy runs the program the setup replaced
  };
  const std::vector<Row> rows = {
      {"a recovery copy that changed",
       [](KilledJob& j) {
         fs::copy(j.app, j.backup(), fs::copy_options::recursive);
         write_text(j.backup() + "/resources/icon.svg", "<svg>changed</svg>");
         write_text(j.exe, "broken");
       },
       "rollback-needed",
       {"app", kBackup}},
      {"a move back cut between its two renames",
       [](KilledJob& j) {
         fs::copy(j.app, j.backup(), fs::copy_options::recursive);
         write_text(j.exe, "broken");
         fs::rename(j.app, j.app.string() + ".failed-" + kId);
       },
       "rolled-back",
       {"app", kFailed}},
      {"a setup that replaced the program this copy runs",
       [](KilledJob& j) {
         fs::copy(j.app, j.backup(), fs::copy_options::recursive);
         fs::remove(j.exe);
         write_text(j.exe, "new");
       },
       "rolled-back",
       {"app", kFailed},
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KilledJob j;
    const std::string old_bytes = read_text(j.exe);
    update::ApplyJournalSteps steps(j.data, j.job);
    steps.record().installed =
        update::InstalledJournal{installation_files_digest(inventory_installation(j.app).value()),
                                 read_uninstall_registration(j.profile, j.app).value(), 0};
    row.arrange(j);
    ASSERT_TRUE(steps.step("restoring"));
    // The system's name for a running program whose file was replaced.
    const fs::path executable = row.runs_installation ? fs::path(j.exe.string() + " (deleted)") : j.temp / "elsewhere";
    auto recovered = update::recover_interrupted_apply(
        j.data, RecoveringProcess{executable, std::nullopt, [](std::uint32_t) { return false; }});
    EXPECT_EQ(recovered.status, row.status);
    EXPECT_EQ(recovered.restart, row.runs_installation) << "it hands over to the version moved back";
    EXPECT_EQ(j.status(), row.status);
    EXPECT_EQ(beside(j.app), row.beside);
    if (row.status == "rolled-back") {
      EXPECT_EQ(read_text(j.exe), old_bytes);
    }
    EXPECT_FALSE(fs::exists(apply_journal_path(j.data)));
  }

  // A recorded setup id that the system has given to another process since: left alone.
  KilledJob j;
  auto other = process::launch_clean_process("/bin/sleep", {"30"});
  ASSERT_TRUE(other);
  update::ApplyJournalSteps steps(j.data, j.job);
  steps.record().installed = update::InstalledJournal{installation_files_digest(inventory_installation(j.app).value()),
                                                      read_uninstall_registration(j.profile, j.app).value(),
                                                      static_cast<std::uint32_t>(other->pid())};
  ASSERT_TRUE(steps.step("installing"));
  fs::copy(j.app, j.backup(), fs::copy_options::recursive);
  auto recovered = update::recover_interrupted_apply(
      j.data, RecoveringProcess{j.temp / "elsewhere", std::nullopt, [](std::uint32_t) { return false; }});
  EXPECT_EQ(recovered.status, "failed") << "the setup never changed the installation";
  EXPECT_TRUE(other->running());
  EXPECT_EQ(beside(j.app), std::set<std::string>{"app"});
  process::kill_process_tree(*other, 2s);
}

// The recovery copy and the installation trade places in one step, so a move back cut after
// it (here its last rename fails) leaves the old version at the installed path, not nothing.
TEST(InterruptedInstalledApply, TheMoveBackNeverLeavesTheInstalledPathEmpty) {
  KilledJob j;
  const std::string old_bytes = read_text(j.exe);
  fs::copy(j.app, j.backup(), fs::copy_options::recursive);
  write_text(j.exe, "broken");
  auto parent = file_ops::open_folder(j.app.parent_path());
  ASSERT_TRUE(parent);
  fs::create_directory(j.temp / "share/vellumry/probe");
  if (!file_ops::swap_in(*parent, "probe", kBackup)) GTEST_SKIP() << "this file system cannot exchange folders";
  ASSERT_TRUE(file_ops::swap_in(*parent, "probe", kBackup));
  fs::remove(j.temp / "share/vellumry/probe");
  {
    file_ops::FaultInjection fault(file_ops::Op::rename, 2, EIO);
    EXPECT_TRUE(move_recovery_copy_back(installed_paths(j.app, kId)));
    EXPECT_TRUE(fault.fired());
  }
  EXPECT_EQ(read_text(j.exe), old_bytes);
}

}  // namespace
}  // namespace vellumry::update
