/*
 * Checks the update of an installed copy from its building blocks up to a whole apply: the
 * inventory and copy of the folder, the snapshot and restore of the registration, then applies
 * that succeed, roll back or refuse. An inventory taken before the apply is the yardstick
 * afterwards: on success the backup must equal it, on a rollback the restored folder must. The
 * apply tests share a job fixture whose setup step can be swapped, and read the outcome from
 * result.json, the reported words and the start log.
 */
#include "update/apply/installed_apply.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "installed_fixture.hpp"
#include "platform/process.hpp"
#include "update/installed/inventory.hpp"
#include "update/installed/setup_runner.hpp"

namespace vellumry::update {
namespace {

TEST(InstallationInventory, DigestsCopiesAndRefusals) {
  TempFolder temp;
  write_text(temp / "app/a", "alpha");
  write_text(temp / "app/sub/b", "beta");
  ::chmod((temp / "app/sub/b").c_str(), 0750);
  // An empty folder gets no inventory entry, so the inventory alone cannot tell whether a copy
  // kept it; the copy is checked for it separately below.
  fs::create_directories(temp / "app/empty");
  auto inventory = inventory_installation(temp / "app");
  ASSERT_TRUE(inventory) << inventory.error();
  const InstallationInventory expected = {{"a", crypto::sha256_hex("alpha")}, {"sub/b", crypto::sha256_hex("beta")}};
  EXPECT_EQ(*inventory, expected);
  // Each file adds its path, a NUL byte, its hex digest and a newline to the hashed text, in path
  // order. The explicit lengths keep the NUL in the string: "a" plus NUL is 2 bytes, "sub/b" plus
  // NUL is 6. Without them the text would stop at the NUL.
  EXPECT_EQ(installation_files_digest(*inventory),
            crypto::sha256_hex(std::string("a\0", 2) + crypto::sha256_hex("alpha") + "\n" + std::string("sub/b\0", 6) +
                               crypto::sha256_hex("beta") + "\n"));

  ASSERT_TRUE(copy_installation_tree(temp / "app", temp / "copy"));
  EXPECT_EQ(inventory_installation(temp / "copy").value(), expected);
  EXPECT_TRUE(fs::is_directory(temp / "copy/empty"));
  EXPECT_EQ(fs::status(temp / "copy/sub/b").permissions(), fs::perms(0750)) << "permission bits kept";
  // The destination must not exist yet. This is what later makes an apply fail when a recovery
  // copy of the same job is already there.
  EXPECT_EQ(copy_installation_tree(temp / "app", temp / "copy").error(), "File exists (os error 17)");

  struct Row {
    const char* name;
    std::function<void(const fs::path&)> add;
    std::string error;
  };
  std::vector<Row> rows = {
      {"link", [](const fs::path& d) { fs::create_symlink("/etc/hostname", d / "sub/link"); },
       "An installation contains a filesystem link."},
      {"fifo", [](const fs::path& d) { ::mkfifo((d / "pipe").c_str(), 0600); },
       "An installation contains an unsupported file."},
      // Two names that differ only in bytes that are not UTF-8 would fold into one key.
      {"invalid names",
       [](const fs::path& d) {
         write_text(d / "a\xff", "one");
         write_text(d / "a\xfe", "two");
       },
       "An installation contains an unsupported file."},
  };
  // Each row spoils its own fresh folder, so one unsupported entry cannot hide behind another.
  for (const auto& row : rows) {
    TempFolder case_temp;
    write_text(case_temp / "app/sub/b", "beta");
    row.add(case_temp / "app");
    auto refused = inventory_installation(case_temp / "app");
    ASSERT_FALSE(refused) << row.name;
    EXPECT_EQ(refused.error(), row.error) << row.name;
    // Links and pipes must be refused by the copy as well, with the same text. For the invalid
    // names just the inventory's refusal is checked.
    if (std::string(row.name) != "invalid names") {
      EXPECT_EQ(copy_installation_tree(case_temp / "app", case_temp / "copy").error(), row.error) << row.name;
    }
  }
}

TEST(InstallationRegistration, SnapshotAndRestore) {
  Installation i;
  auto snapshot = read_uninstall_registration(i.profile, i.app);
  ASSERT_TRUE(snapshot) << snapshot.error();
  // The new setup changes one value, adds one, and touches a name outside the lists.
  i.set(i.profile.uninstall_key, "DisplayVersion", {kRegText, "1.4.0"});
  i.set(i.profile.app_key, "MenuDirectory", {kRegText, "Office"});
  i.set(i.profile.uninstall_key, "Comments", {kRegText, "changed"});
  // The restore works from the recorded state: a changed value returns to its old content, a value
  // that was absent at the snapshot is removed again, and an unchanged one stays.
  ASSERT_TRUE(restore_uninstall_registration(i.profile, i.app, *snapshot));
  EXPECT_EQ(i.value(i.profile.uninstall_key, "DisplayVersion"), "\"1.3.3\"");
  EXPECT_EQ(i.value(i.profile.app_key, "MenuDirectory"), "absent");
  EXPECT_EQ(i.value(i.profile.uninstall_key, "EstimatedSize"), "51200");
  EXPECT_EQ(i.value(i.profile.uninstall_key, "Comments"), "\"changed\"") << "other names are not touched";

  // The snapshot is tied to the folder: a registration whose InstallLocation names another one is
  // not read.
  EXPECT_EQ(read_uninstall_registration(i.profile, i.temp / "elsewhere").error(),
            "The installed application registration does not match.");
  // Reading accepts the expandable type and the trailing slash, but restoring refuses that type. A
  // snapshot that reads is therefore not certain to be restorable.
  i.set(i.profile.app_key, "InstallLocation", {kRegExpandText, i.app.string() + "/"});
  auto expandable = read_uninstall_registration(i.profile, i.app);
  ASSERT_TRUE(expandable) << "an expandable text reads";
  EXPECT_EQ(restore_uninstall_registration(i.profile, i.app, *expandable).error(),
            "Unsupported installation registration value.");
  // This works on a copy of the good snapshot, so the single edited entry causes the refusal. Its
  // text "1.3" has two parts where the fixture's versions have three.
  auto bad_version = *snapshot;
  bad_version.uninstall[3] = RegistryValue{kRegText, "1.3"};
  EXPECT_EQ(restore_uninstall_registration(i.profile, i.app, bad_version).error(),
            "Invalid installation recovery metadata.");
  // A registry key is a file here, so deleting it makes the key missing. This comes last because
  // the earlier cases need the key.
  fs::remove(registry_key_file(i.profile, i.profile.uninstall_key));
  EXPECT_EQ(read_uninstall_registration(i.profile, i.app).error(), "The installation registration is missing.");
}

TEST(InstalledApply, FakeSetupSucceedsAndTheNewVersionConfirms) {
  InstalledJob j;
  auto before = inventory_installation(j.app).value();
  // This stands in for the real setup. It checks the paths the apply hands over, then does what a
  // setup would: it replaces the program and registers the new version. The returned empty Status
  // means success.
  j.options.installation.run_setup = [&](const fs::path& setup, const fs::path& folder, const SetupStarted&) -> Status {
    EXPECT_EQ(setup, *j.job.setup);
    EXPECT_EQ(folder, j.app);
    write_script(j.exe, j.new_version());
    j.set(j.profile.uninstall_key, "DisplayVersion", {kRegText, "1.4.0"});
    return {};
  };
  auto applied = apply_installed_update(j.job, j.data, j.options);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(j.result(), R"({"status":"complete","version":"1.4.0","backup":")" + j.backup() + "\"}");
  // The backup must show the folder as it was before the setup ran, not the updated one.
  EXPECT_EQ(inventory_installation(j.backup()).value(), before);
  EXPECT_EQ(j.words, (std::vector<std::string>{"preparing", "waiting", "installing", "opening", "opened"}));
  auto activation = parse_json(read_text(j.job.folder / "activation.json")).value();
  // The recorded hash is that of the file the setup put in place. It differs from the manifest's
  // hash in this fixture, which is made from another text.
  EXPECT_EQ(string_member(activation, "exeHash"), crypto::sha256_hex(read_text(j.exe)));
  // The first 30 characters run up to the opening quote of the hash, so this pins the order and
  // form of the two leading members without repeating the digest.
  EXPECT_EQ(compact_json(activation).substr(0, 30), R"({"version":"1.4.0","exeHash":")");

  // The new version's own check, then one changed file makes it fail.
  EXPECT_TRUE(acknowledge_installed_health(j.job.folder, j.exe, j.data, "1.4.0"));
  EXPECT_EQ(acknowledge_installed_health(j.job.folder, j.exe, j.data, "1.4.1").error(),
            "Installed update failed verification.");
  // The executable is untouched here, so the failure shows that the check covers the other
  // installed files too.
  write_text(j.app / "resources/icon.svg", "<svg>changed</svg>");
  EXPECT_EQ(acknowledge_installed_health(j.job.folder, j.exe, j.data, "1.4.0").error(),
            "Installed update failed verification.");
}

TEST(InstalledApply, FailingSetupRollsBackFolderAndRegistration) {
  InstalledJob j;
  auto before = inventory_installation(j.app).value();
  // The real runner with a setup that writes into the installation, changes the
  // registration, leaves a helper behind and fails.
  const fs::path helper_mark = j.temp / "helper-wrote";
  // The script takes the folder from its fourth argument and cuts off the "/D=" prefix, so it
  // depends on the runner's argument order. Exit code 3 makes the setup fail after both the
  // program and the registration have been changed.
  write_script(*j.job.setup,
               "D=${4#/D=}\necho broken > \"$D/vellumry\"\n"
               "printf '%s' '{\"DisplayVersion\":{\"type\":1,\"data\":\"9.9.9\"}}' > '" +
                   registry_key_file(j.profile, j.profile.uninstall_key).string() +
                   "'\n"
                   "(sleep 0.5; echo late > '" +
                   helper_mark.string() + "') &\nexit 3\n");
  // The real runner is wrapped so that its own error can be checked; the apply later returns the
  // rollback's text instead. The started callback is passed on unchanged.
  j.options.installation.run_setup = [&](const fs::path& setup, const fs::path& folder, const SetupStarted& started) {
    auto ran = run_setup(setup, folder, j.options.timings, started);
    EXPECT_EQ(ran.error(), "Setup did not finish.");
    return ran;
  };
  auto applied = apply_installed_update(j.job, j.data, j.options);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "The installed update could not start. The previous application was restored.");
  EXPECT_EQ(j.result(), R"({"status":"rolled-back","version":"1.4.0","backup":")" + j.backup() +
                            R"(","registrationRestored":true})");
  EXPECT_EQ(inventory_installation(j.app).value(), before);
  // The folder as the failed setup left it is kept under the job id, while the backup has become
  // the installation again and no longer exists under its own name.
  EXPECT_EQ(read_text(j.app.string() + ".failed-" + test_support::kId + "/vellumry"), "broken\n");
  EXPECT_FALSE(fs::exists(j.backup()));
  EXPECT_EQ(j.value(j.profile.uninstall_key, "DisplayVersion"), "\"1.3.3\"");
  EXPECT_EQ(j.words, (std::vector<std::string>{"preparing", "waiting", "installing", "restoring"}));
  // The helper would write after 0.5 s, so 800 ms are enough for a surviving one to show itself.
  std::this_thread::sleep_for(800ms);
  EXPECT_FALSE(fs::exists(helper_mark)) << "the failed setup's helpers were ended";
  std::string started;
  // The restarted version logs from its own process, so this polls for up to 200 x 10 ms = 2 s.
  for (int n = 0; n < 200 && started.empty(); ++n, std::this_thread::sleep_for(10ms)) started = read_text(j.log);
  EXPECT_TRUE(started.starts_with("previous |")) << "the previous version was started again";
}

TEST(InstalledApply, RefusalsBeforeTheInstallationIsTouched) {
  {
    InstalledJob j;  // a busy old process: "failed" is recorded so a fresh job comes next
    auto old = process::launch_clean_process("/bin/sleep", {"30"});
    ASSERT_TRUE(old);
    j.job.old_pid = static_cast<std::uint32_t>(old->pid());
    auto applied = apply_installed_update(j.job, j.data, j.options);
    // The sleep is ended before the checks, so it does not outlive the block whatever they find.
    process::kill_process_tree(*old, 2s);
    EXPECT_EQ(applied.error(), "The running application is still busy. The installed version was kept.");
    EXPECT_EQ(j.result(), R"({"status":"failed","version":"1.4.0","backup":")" + j.backup() + "\"}");
  }
  {
    InstalledJob j;  // a leftover recovery copy of the same job fails at once
    fs::create_directories(j.backup());
    EXPECT_EQ(apply_installed_update(j.job, j.data, j.options).error(), "File exists (os error 17)");
    // The nine characters are the script's first line, a sign that the program was not
    // overwritten.
    EXPECT_EQ(read_text(j.exe).substr(0, 9), "#!/bin/sh");
  }
  {
    InstalledJob j;
    // The link makes the folder impossible to copy faithfully, and the refusal must leave no
    // partial backup.
    fs::create_symlink("/etc", j.app / "resources/etc");
    EXPECT_EQ(apply_installed_update(j.job, j.data, j.options).error(), "An installation contains a filesystem link.");
    EXPECT_FALSE(fs::exists(j.backup()));
  }
  {
    InstalledJob j;
    j.job.setup.reset();
    EXPECT_EQ(apply_installed_update(j.job, j.data, j.options).error(),
              "The installed update is missing its signed setup.");
    // No word at all, not even "preparing", means the missing setup is noticed before the first
    // reported step.
    EXPECT_TRUE(j.words.empty());
  }
}

}  // namespace
}  // namespace vellumry::update
