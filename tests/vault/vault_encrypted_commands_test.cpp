/*
 * Takes the encryption commands through the bridge and checks their answers, the exact refusal
 * texts and the files they leave. The long test is one sequence in which each step builds on the
 * state left by the one before: plain, encrypted, locked, unlocked, a new password, then a
 * cleanup, so its lines cannot be reordered. The other tests check that a sticky window is refused
 * and that turning encryption on removes the readable snapshot taken earlier. Two helpers of the
 * fixture make the calls, one for those that must succeed and one for those that must fail.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "snapshot/before_native.hpp"
#include "support/command_fixture.hpp"
#include "support/vault_encrypted_fixture.hpp"
#include "vault/encrypted/encrypted_file.hpp"
#include "vault/envelope/envelope_keys.hpp"

using namespace vellumry;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

struct EncryptedCommands : ::testing::Test {
  TempFolder dir;
  fs::path folder = dir / "nb";
  CommandFixture f;

  EncryptedCommands() {
    // The data folder lies beside the notebook and not inside it, so snapshots taken there are not
    // notebook files.
    f.state->data_dir = dir / "data";
    f.state->vault = std::make_shared<NotebookGuard>(open_test_vault(folder));
  }

  // The answer of a call that must succeed.
  Json ok(const std::string& command, Json args = Json::object()) {
    // A failed expectation does not stop the test; the caller then gets the error text in place of
    // the answer.
    auto answer = f.call("main", command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value;
    return answer.value;
  }
  // The error text of a call that must fail.
  std::string refused(const std::string& command, Json args = Json::object(), const std::string& window = "main") {
    auto answer = f.call(window, command, std::move(args));
    EXPECT_FALSE(answer.ok) << command;
    // An error that is not a string is written as compact JSON, so callers can compare text in
    // either case.
    return answer.value.is_string() ? answer.value.get<std::string>() : compact_json(answer.value);
  }
};

}  // namespace

TEST_F(EncryptedCommands, TheWholeRoadThroughTheBridge) {
  const Json document = encrypted_sample();
  EXPECT_EQ(refused("vault_unlock", {{"password", kVaultPassword}}), "This notebook does not use a vault password.");
  EXPECT_EQ(refused("vault_backup"), "Enable vault encryption first.");
  EXPECT_EQ(refused("vault_cleanup"), "Unlock your notebook first.");
  ASSERT_TRUE(ok("vault_save", {{"data", document}}).is_null());

  // The arguments are locked, cleanup pending and the number of archived files. The sample's two
  // notes and the index make 3.
  EXPECT_EQ(ok("vault_encrypt", {{"password", kVaultPassword}, {"data", document}}), encrypted_status(false, false, 3));
  EXPECT_EQ(refused("vault_encrypt", {{"password", kVaultPassword}, {"data", document}}),
            "This notebook is already encrypted.");
  EXPECT_EQ(ok("vault_archive").size(), 3u);
  EXPECT_EQ(ok("vault_load"), document);

  ASSERT_TRUE(ok("vault_lock").is_null());
  EXPECT_EQ(refused("vault_load"), "VAULT_LOCKED");
  EXPECT_EQ(refused("vault_save", {{"data", document}}), "Unlock your notebook before saving.");
  EXPECT_EQ(refused("vault_archive"), "Unlock your notebook first.");
  EXPECT_EQ(refused("vault_password", {{"current", kVaultPassword}, {"next", "another long password"}}),
            "Unlock your notebook first.");
  // While locked the count reads 0 although three files are archived: the archive is sealed inside
  // the encrypted file.
  EXPECT_EQ(ok("vault_security"), encrypted_status(true, false, 0));
  // A backup works on a locked notebook, because it answers the encrypted file just as it is
  // stored and needs no password.
  EXPECT_EQ(ok("vault_backup"), *parse_json(read_text(vault::encrypted_notebook_path(folder))));
  EXPECT_EQ(refused("vault_unlock", {{"password", "not the password"}}), vault::kWrongPassword);
  EXPECT_EQ(refused("vault_unlock", {{"password", ""}}), "Enter your vault password.");

  // Unlocking answers the document itself, so no separate load is needed.
  EXPECT_EQ(ok("vault_unlock", {{"password", kVaultPassword}}), document);
  Json edited = document;
  edited["notes"][0]["body"] = "changed";
  ASSERT_TRUE(ok("vault_save", {{"data", edited}}).is_null());
  ASSERT_TRUE(ok("vault_password", {{"current", kVaultPassword}, {"next", "another long password"}}).is_null());
  ASSERT_TRUE(ok("vault_lock").is_null());
  EXPECT_EQ(refused("vault_unlock", {{"password", kVaultPassword}}), vault::kWrongPassword);
  EXPECT_EQ(ok("vault_unlock", {{"password", "another long password"}}), edited);

  // One readable file dropped into the encrypted folder is enough to make a cleanup pending. The
  // cleanup archives it before removing it, which takes the count from 3 to 4.
  write_text(folder / "Dropped.md", "from a sync tool");
  EXPECT_EQ(ok("vault_security"), encrypted_status(false, true, 3));
  EXPECT_EQ(ok("vault_cleanup"), encrypted_status(false, false, 4));
  EXPECT_FALSE(fs::exists(folder / "Dropped.md"));
}

TEST_F(EncryptedCommands, OnlyTheNotebookWindowIsServed) {
  f.open_sticky("note-1");
  const std::pair<const char*, Json> calls[] = {
      {"vault_encrypt", {{"password", kVaultPassword}, {"data", encrypted_sample()}}},
      {"vault_unlock", {{"password", kVaultPassword}}},
      {"vault_password", {{"current", kVaultPassword}, {"next", "another long password"}}},
      {"vault_cleanup", Json::object()},
      {"vault_backup", Json::object()},
      {"vault_archive", Json::object()},
  };
  for (const auto& [command, args] : calls) {
    EXPECT_EQ(refused(command, args, "sticky-note-1"), "Untrusted notebook request.") << command;
  }
  // The folder was never created, so the refused vault_encrypt did not get as far as writing.
  EXPECT_FALSE(fs::exists(folder));
  // A missing argument is refused before the body runs.
  EXPECT_NE(refused("vault_password", {{"current", kVaultPassword}}).find("next"), std::string::npos);
}

TEST_F(EncryptedCommands, EncryptingRemovesTheReadableOneTimeCopy) {
  write_text(folder / "Notes/Plan.md", "plan");
  snapshot::take_before_native_snapshot(f.state->data_dir, folder, snapshot::kSnapshotVersion,
                                        snapshot::system_time_ms(), snapshot::kSnapshotLimits);
  const fs::path copy = snapshot::backups_folder(f.state->data_dir) / "before-native";
  ASSERT_TRUE(fs::exists(copy / "notebook/Notes/Plan.md"));
  // A refused password must not cost the user the readable copy; it is removed only once
  // encryption has succeeded.
  EXPECT_EQ(refused("vault_encrypt", {{"password", "short"}, {"data", encrypted_sample()}}), vault::kPasswordRule);
  EXPECT_TRUE(fs::exists(copy));  // still a plain notebook: the copy stays

  ASSERT_TRUE(f.call("main", "vault_encrypt", {{"password", kVaultPassword}, {"data", encrypted_sample()}}).ok);
  EXPECT_FALSE(fs::exists(copy));
}
