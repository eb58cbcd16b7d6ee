/*
 * Checks turning encryption on and cleaning up afterwards, directly on the vault and below the
 * commands. Enabling seals the document together with an archive of the readable notebook files
 * into one encrypted file, then removes the readable ones; a file that cannot be removed leaves a
 * cleanup pending. The tests record the folder's listing and bytes beforehand and compare them
 * with what is left. Injected faults, and the override of free space, last as long as the objects
 * that set them, so the scope of those objects decides which calls are affected.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "crypto/base64.hpp"
#include "os/file_ops.hpp"
#include "os/fs_space.hpp"
#include "support/vault_encrypted_fixture.hpp"
#include "vault/encrypted/encrypted_engine.hpp"
#include "vault/encrypted/plaintext_files.hpp"
#include "vault/encryption_room.hpp"
#include "vault/envelope/envelope_keys.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;
namespace ops = vellumry::file_ops;

namespace {

// The start of the error text; the cause follows it, so most checks compare only the beginning.
constexpr const char* kNotTurnedOn = "Encryption was not turned on, and your notebook stays unencrypted as it was.";

// The sample with a note in the trash.
Json sample_with_trash() {
  Json document = encrypted_sample();
  Json trashed = make_note(note_id("9c0d1e2f", 3), "Old", "gone", "Ideas");
  // A deletedAt that is not null is what puts the note in the trash.
  trashed["deletedAt"] = 1709629700000LL;
  document["notes"].push_back(trashed);
  return document;
}

// A plain notebook as the program writes it, with a note in the trash, a copy kept
// before an overwrite, an attachment and a folder that never held a note. Answers its
// readable files with their bytes.
std::map<std::string, std::string> make_plain_notebook(Vault& vault, const Json& document) {
  const fs::path& folder = vault.folder;
  EXPECT_TRUE(save_document(vault, document));
  write_text(folder / ".quorvale/recovered/Plan--1a2b3c4d.2024.md", "kept before an overwrite");
  write_text(folder / "Work/photo.png", "png");
  fs::create_directories(folder / "Never/Used");
  std::map<std::string, std::string> plain;
  // The listing also names folders, the attachment and other files that are not the notebook's
  // own. The filter leaves those out, so the map holds just what the archive is expected to
  // contain.
  for (const std::string& name : list_tree(folder)) {
    if (is_notebook_file(fs::path(name).filename().string(), name)) plain[name] = read_text(folder / name);
  }
  return plain;
}

// The attachment is neither archived nor removed, and it keeps its folder "Work" in place. Folders
// left empty, such as "Never/Used", are gone.
const std::set<std::string> kEncryptedAndClean = {
    ".quorvale",     ".quorvale/notebook.encrypted.json", ".quorvale/notebook.lock", ".quorvale/protected.json", "Work",
    "Work/photo.png"};

class EnableEncryption : public ::testing::Test {
 protected:
  // The order matters: folder is built from dir, and vault is opened on folder.
  TempFolder dir;
  fs::path folder = dir / "nb";
  Vault vault = open_test_vault(folder);
  Json document = sample_with_trash();

  void SetUp() override {
    plain_ = make_plain_notebook(vault, document);
    before_ = list_tree(folder);
  }

  // Every plaintext file, by its stored path, with its bytes.
  std::map<std::string, std::string> archived(const Json& sealed) {
    // Stored paths use backslashes, so ".quorvale\notebook.json" becomes ".quorvale/notebook.json"
    // here to match the keys of plain_. If a path was archived twice, the later entry would win.
    std::map<std::string, std::string> files;
    for (const Json& entry : sealed["archive"]) {
      std::string path = entry["path"];
      std::replace(path.begin(), path.end(), '\\', '/');
      files[path] = *crypto::base64_decode(entry["bytes"].get<std::string>());
    }
    return files;
  }

  // The names in the folder right after SetUp, folders included. A test that adds something itself
  // has to add it here too.
  std::set<std::string> before_;
  std::map<std::string, std::string> plain_;
};

}  // namespace

TEST_F(EnableEncryption, ArchivesEveryReadableFileThenRemovesThem) {
  ASSERT_EQ(::chmod((folder / ".quorvale/recovered/Plan--1a2b3c4d.2024.md").c_str(), 0400), 0);  // read-only goes too
  auto status = enable_vault_encryption(vault, kVaultPassword, document);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, encrypted_status(false, false, plain_.size()));
  EXPECT_EQ(plain_.size(), 5u);  // three notes (one in the trash), the recovered copy, the index

  EXPECT_EQ(list_tree(folder), kEncryptedAndClean);
  EXPECT_EQ(read_text(folder / ".quorvale/protected.json"), R"({"kind":"quorvale-encrypted-notebook","version":1})");
  struct stat st {};
  ASSERT_EQ(::stat(encrypted_notebook_path(folder).c_str(), &st), 0);
  // The encrypted file can be read and written by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The file opens with the password and holds the document and every file's bytes.
  auto opened = open_envelope_text(read_text(encrypted_notebook_path(folder)), kVaultPassword);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->document.member("vault"), document);
  EXPECT_EQ(archived(parse_json(opened->document.text()).value()), plain_);
  // The key kept in memory is the one the password opens from disk, so saves that follow stay
  // readable with that password.
  EXPECT_EQ(held_key(vault)->id, opened->key.id);
  EXPECT_TRUE(is_encrypted(vault));
  // The encrypted load gives back the whole document, including "frontEndOnly", which a plain load
  // drops.
  EXPECT_EQ(load_document(vault).value(), document);
}

TEST(EnableEncryptionEmpty, NotebookWithoutFilesHasAnEmptyArchive) {
  // Nothing was saved into this folder, so there is nothing to archive. The archive must still be
  // present as an empty array, not be absent.
  TempFolder dir;
  Vault vault = open_test_vault(dir / "nb");
  auto status = enable_vault_encryption(vault, kVaultPassword, encrypted_sample());
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, encrypted_status(false, false, 0));
  EXPECT_EQ(opened_sealed(vault)->member("archive"), Json::array());
}

TEST_F(EnableEncryption, RefusalsWriteNothing) {
  // The target does not exist; the link alone is enough for a refusal. It is there during the
  // first three cases too, and they still answer their own errors, so the document and the
  // password are checked before the files.
  fs::create_symlink(dir / "elsewhere", folder / "Work/linked");
  struct Case {
    const char* what;
    std::string password;
    Json document;
    std::string answer;
  };
  const Case cases[] = {
      {"invalid document", kVaultPassword, Json::object({{"notes", Json::array()}, {"settings", ""}}),
       "Invalid notebook."},
      {"short password", "eleven char", document, kPasswordRule},
      {"blank password", std::string(14, ' '), document, kPasswordRule},
      {"link in the notebook", kVaultPassword, document, kLinkedFiles},
  };
  // The listing was taken in SetUp, before the link was made.
  before_.insert("Work/linked");
  for (const Case& c : cases) {
    auto status = enable_vault_encryption(vault, c.password, c.document);
    ASSERT_FALSE(status) << c.what;
    EXPECT_EQ(status.error(), c.answer) << c.what;
    EXPECT_EQ(list_tree(folder), before_) << c.what;
    EXPECT_FALSE(is_encrypted(vault)) << c.what;
  }
  fs::remove(folder / "Work/linked");
  // The marker counts even when empty and with no encrypted file beside it. The link is removed
  // first, so that it cannot be the reason for the refusal.
  write_text(encrypted_marker_path(folder), "");
  EXPECT_EQ(enable_vault_encryption(vault, kVaultPassword, document).error(), kAlreadyEncrypted);
  EXPECT_FALSE(fs::exists(encrypted_notebook_path(folder)));
}

// A failure while the encrypted file is first written leaves a plain notebook with all
// its files and no temporary file.
TEST_F(EnableEncryption, FailedFirstWriteLeavesThePlainNotebook) {
  // The read-back has no file operation of its own in this list, so an empty optional stands for
  // it and picks the separate fault below.
  const std::pair<const char*, std::optional<ops::Op>> faults[] = {
      {"write", ops::Op::write}, {"flush", ops::Op::flush}, {"read-back", std::nullopt}, {"rename", ops::Op::rename}};
  for (const auto& [step, op] : faults) {
    // Both are created inside the loop, so a fault stays active for its own step and is gone
    // before the next one begins.
    std::optional<ops::FaultInjection> injected;
    std::optional<ReadBackFault> read_back;
    if (op)
      injected.emplace(*op, 1, EIO);
    else
      read_back.emplace(0);
    auto status = enable_vault_encryption(vault, kVaultPassword, document);
    ASSERT_FALSE(status) << step;
    EXPECT_TRUE(status.error().text().starts_with(kNotTurnedOn)) << status.error();
    EXPECT_EQ(list_tree(folder), before_) << step;
    // The record in memory must be taken back as well: no encrypted state, no held key and no
    // opened contents.
    EXPECT_FALSE(is_encrypted(vault) || held_key(vault) || opened_sealed(vault)) << step;
  }
  Json plain = document;
  plain.erase("frontEndOnly");  // the plain load answers notes and settings only
  EXPECT_EQ(load_document(vault).value(), plain);
}

TEST(EnableEncryptionFolder, QuorvaleThatCannotBeCreatedLeavesNoTemporaryFile) {
  TempFolder dir;
  Vault vault = open_test_vault(dir / "nb");
  write_text(dir / "nb/Plan.md", "plan");
  // No save has run, so ".quorvale" does not exist yet and has to be created; the first create is
  // the one that fails.
  ops::FaultInjection injected(ops::Op::create, 1, EACCES);
  EXPECT_EQ(enable_vault_encryption(vault, kVaultPassword, encrypted_sample()).error(),
            std::string(kNotTurnedOn) + " Permission denied (os error 13).");
  EXPECT_EQ(list_tree(dir / "nb"), std::set<std::string>{"Plan.md"});
}

// A failure at any step of enabling leaves a true state: the change taken back (the plain
// notebook as it was, said so), or completed (encrypted, every file archived, the readable
// ones gone or a cleanup pending). Never encrypted with an answer that says it failed.
TEST(EnableEncryptionFailures, AFailureAtAnyStepIsTakenBackOrCompleted) {
  using ops::Op;
  const Json document = sample_with_trash();
  int taken_back = 0;
  for (Op op : {Op::create, Op::write, Op::flush, Op::rename, Op::unlink}) {
    // Fails the first call of an operation, then the second, and so on, each time on a new
    // notebook. If enabling made three renames, runs 1 to 3 would each lose one, and run 4 would
    // fire nothing and end the loop for renames.
    for (unsigned nth = 1;; ++nth) {
      SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(op) << " call " << nth);
      TempFolder dir(fast_temp_base());
      Vault vault = open_test_vault(dir / "nb");
      const fs::path& folder = vault.folder;
      const auto plain = make_plain_notebook(vault, document);
      const auto before = list_tree(folder);

      Result<Json> status;
      bool fired = false;
      {
        ops::FaultInjection fault(op, nth, ENOSPC);
        status = enable_vault_encryption(vault, kVaultPassword, document);
        // Read before the block ends, because the injector is gone after it; the saves further
        // down must run without a fault.
        fired = fault.fired();
      }
      EXPECT_FALSE(has_temp_file(folder));
      // What the record says is what the next start finds.
      EXPECT_EQ(is_encrypted(vault), *is_notebook_encrypted_at(folder));
      if (!status) {
        ++taken_back;
        EXPECT_TRUE(status.error().text().starts_with(kNotTurnedOn)) << status.error();
        EXPECT_EQ(list_tree(folder), before);
        for (const auto& [name, bytes] : plain) EXPECT_EQ(read_text(folder / name), bytes) << name;
        EXPECT_FALSE(is_encrypted(vault));
        ASSERT_TRUE(save_document(vault, document));  // saves go on as before
        continue;
      }
      // Success does not mean that no fault fired: a failed removal, for instance, still leaves a
      // complete encrypted notebook.
      EXPECT_TRUE(is_encrypted(vault) && held_key(vault));
      EXPECT_EQ(opened_sealed(vault)->member("vault"), document);
      // With a cleanup pending, readable files may still be there, so the exact listing is
      // required only without one.
      if ((*status)["cleanupPending"] == false) {
        EXPECT_EQ(list_tree(folder), kEncryptedAndClean);
      }
      ASSERT_TRUE(save_document(vault, document));
      if (!fired) break;
    }
  }
  // Keeps the test from passing when the faults have no effect: at least eight runs must have
  // ended in a change taken back.
  EXPECT_GE(taken_back, 8);
}

// The room is checked first: a drive that cannot hold the encrypted file and one more copy
// of it (once the readable files are gone) refuses before anything is written.
TEST(EnableEncryptionFailures, TooLittleFreeSpaceIsRefusedBeforeAnythingIsWritten) {
  const Json document = sample_with_trash();
  // What the change takes, from a notebook made alike.
  std::uint64_t encrypted_bytes = 0;
  std::uint64_t readable = 0;
  {
    // A twin notebook is encrypted first to learn the sizes. The limit below is exact to the byte,
    // so both must be made from the same document and encrypt to the same size.
    TempFolder dir;
    Vault vault = open_test_vault(dir / "nb");
    for (const auto& [name, bytes] : make_plain_notebook(vault, document)) readable += bytes.size();
    ASSERT_TRUE(enable_vault_encryption(vault, kVaultPassword, document));
    encrypted_bytes = fs::file_size(encrypted_notebook_path(vault.folder));
  }
  const std::uint64_t needed = encryption_room_needed(encrypted_bytes, readable);
  // Room for two encrypted copies and the spare, less the readable bytes that are freed before the
  // second copy. With 10,000 encrypted and 4,000 readable bytes that is the spare plus 16,000.
  EXPECT_EQ(needed, kEncryptionSpareBytes + 2 * encrypted_bytes - readable);

  struct Case {
    std::uint64_t free;
    bool enabled;
  };
  // The limit is inclusive: one byte less than needed is refused, exactly the needed amount is
  // enough.
  for (const Case& c : {Case{0, false}, Case{needed - 1, false}, Case{needed, true}}) {
    SCOPED_TRACE(c.free);
    TempFolder dir;
    Vault vault = open_test_vault(dir / "nb");
    make_plain_notebook(vault, document);
    const auto before = list_tree(vault.folder);
    fs_space::FreeSpaceOverride space(c.free);
    auto status = enable_vault_encryption(vault, kVaultPassword, document);
    EXPECT_EQ(status.has_value(), c.enabled);
    EXPECT_EQ(is_encrypted(vault), c.enabled);
    // Only a refusal holds an error to look at.
    if (c.enabled) continue;
    EXPECT_TRUE(status.error().text().starts_with("There is not enough free space to encrypt this notebook: it needs "))
        << status.error();
    EXPECT_TRUE(status.error().text().ends_with(" Free some space and try again; your notebook stays as it was."));
    EXPECT_EQ(list_tree(vault.folder), before);
  }
}

TEST_F(EnableEncryption, CleanupArchivesAFileChangedSinceThenRemovesIt) {
  {
    // The first deletion fails, so that file stays behind.
    ops::FaultInjection injected(ops::Op::unlink, 1, EBUSY);
    auto status = enable_vault_encryption(vault, kVaultPassword, document);
    ASSERT_TRUE(status) << status.error();
    // The failed removal does not fail the change: all five files are archived, and the one left
    // behind shows as a pending cleanup.
    EXPECT_EQ(*status, encrypted_status(false, true, 5));
  }
  const Json kept = *opened_sealed(vault)->member("archive");
  std::string left;
  // The test does not rely on the order of removal, so it looks for the file that stayed.
  for (const auto& [name, bytes] : plain_) {
    if (fs::exists(folder / name)) left = name;
  }
  ASSERT_FALSE(left.empty());
  // The archive now holds older bytes than the disk, so removing the file without archiving it
  // again would lose this text.
  write_text(folder / left, "changed outside the program");
  write_text(folder / "Later/New.md", "dropped in later");
  fs::create_directories(folder / "Never/Used");

  auto status = cleanup_archived_files(vault);
  ASSERT_TRUE(status) << status.error();
  // The five earlier entries, the changed file and "Later/New.md" make 7.
  EXPECT_EQ(*status, encrypted_status(false, false, 7));
  const Json archive = *opened_sealed(vault)->member("archive");
  // The older version of the changed file stays among the first five entries; its new version is
  // added as another entry under the same path.
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(archive[i], kept[i]);  // nothing removed or reordered
  std::string stored = left;
  std::replace(stored.begin(), stored.end(), '/', '\\');
  // New entries are appended, so index 5 is the first one after the original 0 to 4.
  EXPECT_EQ(archive[5]["path"], stored);
  EXPECT_EQ(*crypto::base64_decode(archive[5]["bytes"].get<std::string>()), "changed outside the program");
  EXPECT_EQ(list_tree(folder), kEncryptedAndClean);
}

TEST_F(EnableEncryption, CleanupWithNothingToArchiveOnlyRemovesEmptyFolders) {
  ASSERT_TRUE(enable_vault_encryption(vault, kVaultPassword, document));
  fs::create_directories(folder / "Empty/Inner");
  // Taken before the cleanup to show that the encrypted file is not written again when there is
  // nothing to add.
  const auto stamp = stamp_of(encrypted_notebook_path(folder));
  auto status = cleanup_archived_files(vault);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, encrypted_status(false, false, 5));
  EXPECT_EQ(stamp_of(encrypted_notebook_path(folder)), stamp);
  EXPECT_FALSE(fs::exists(folder / "Empty"));
}

TEST_F(EnableEncryption, CleanupNeedsTheUnlockedNotebook) {
  // A notebook that was never encrypted gets the same answer as a locked one: in both cases there
  // is no unlocked archive to add files to.
  EXPECT_EQ(cleanup_archived_files(vault).error(), kUnlockFirst);
  ASSERT_TRUE(enable_vault_encryption(vault, kVaultPassword, document));
  lock_vault(vault);
  EXPECT_EQ(cleanup_archived_files(vault).error(), kUnlockFirst);
}
