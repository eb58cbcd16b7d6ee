/*
 * Puts encrypted notebooks through unlocking, saving, password changes, backup, archive and status
 * calls, then checks what each call answers, what is left on disk and which key the vault holds.
 * Many tests start from a locked or unlocked copy of a shared template, whose key and sealed
 * contents serve as the expected values. Failures come from rewriting the encrypted file between
 * two calls or from arming a fault around a single write. The same rule runs through the failure
 * tests: a refused or failed call must leave the file bytes, the held key and the readable
 * document in agreement.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <optional>

#include "os/file_ops.hpp"
#include "support/vault_encrypted_fixture.hpp"
#include "vault/encrypted/encrypted_engine.hpp"
#include "vault/encrypted/encrypted_file.hpp"
#include "vault/encrypted/plaintext_files.hpp"
#include "vault/envelope/envelope_base64url.hpp"
#include "vault/envelope/envelope_keys.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;
namespace ops = vellumry::file_ops;

namespace {

class EncryptedNotebook : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, and each path here is built from the one before
  // it, so this order must stay.
  TempFolder dir;
  fs::path folder = dir / "nb";
  fs::path file = encrypted_notebook_path(folder);

  // Differs from the sample in the first note's body and edit id, so comparing a stored document
  // with either one tells whether the old or the new version survived.
  static Json edited() {
    Json document = encrypted_sample();
    document["notes"][0]["body"] = "milk\neggs\nbread";
    document["notes"][0]["editId"] = "e2";
    return document;
  }
};

// Looks for a key instead of asking for the security status, so a failed unlock that left a key
// behind would show up directly.
bool is_locked(Vault& vault) { return !held_key(vault); }

// One fault at a step of writing the encrypted file.
struct WriteFault {
  const char* step;
  // Empty for the read-back rows, which inject no failing file operation.
  std::optional<ops::Op> op;
  // Counts from 1 among calls of the same operation: the first flush comes before the rename, the
  // second is the folder flush after it.
  unsigned nth;
  // With 0 the bytes read back differ from those written; a positive value is the error number the
  // read reports.
  int read_back;  // -1: no read-back fault
};
// These steps all fail before the new file has taken the old one's place, which is why both loops
// over the table expect the original bytes. The folder flush after the rename has a different
// outcome and is therefore tested apart.
const WriteFault kWriteFaults[] = {
    {"create", ops::Op::create, 1, -1},        {"write", ops::Op::write, 1, -1},
    {"flush", ops::Op::flush, 1, -1},          {"read-back error", std::nullopt, 0, EIO},
    {"read-back changed", std::nullopt, 0, 0}, {"rename", ops::Op::rename, 1, -1},
};

// Runs `operation` with the fault armed; answers its error text.
std::string with_fault(const WriteFault& fault, const std::function<Status()>& operation) {
  // Optionals let each guard be built conditionally and still outlive its `if`, so the fault is in
  // force while the operation runs.
  std::optional<ops::FaultInjection> injected;
  std::optional<ReadBackFault> read_back;
  if (fault.op) injected.emplace(*fault.op, fault.nth, EIO);
  if (fault.read_back >= 0) read_back.emplace(fault.read_back);
  Status status = operation();
  return status ? std::string("succeeded") : status.error();
}

}  // namespace

TEST_F(EncryptedNotebook, LockedNotebookRefusesAllButBackupAndStatus) {
  Vault vault = locked_copy(folder);
  EXPECT_EQ(load_document(vault).error(), "VAULT_LOCKED");
  EXPECT_EQ(save_document(vault, encrypted_sample()).error(), "Unlock your notebook before saving.");
  // The document is checked before the lock: a malformed one is called invalid even though the
  // notebook could not have been saved anyway.
  EXPECT_EQ(save_document(vault, Json::object({{"notes", Json::array()}, {"settings", 0}})).error(),
            "Invalid notebook.");
  EXPECT_EQ(migration_archive(vault).error(), kUnlockFirst);
  EXPECT_EQ(change_vault_password(vault, kVaultPassword, "another long password").error(), kUnlockFirst);
  // The backup is the envelope as it stands on disk, still sealed, so it needs no key and leaves
  // the notebook locked.
  EXPECT_EQ(encrypted_backup(vault).value(), *parse_json(read_text(file)));
  EXPECT_TRUE(is_locked(vault));
}

TEST_F(EncryptedNotebook, PlainNotebookHasNoPasswordAndNoBackup) {
  Vault vault = open_test_vault(folder);
  ASSERT_TRUE(save_document(vault, encrypted_sample()));
  EXPECT_EQ(unlock_vault(vault, kVaultPassword).error(), kNotEncrypted);
  EXPECT_EQ(encrypted_backup(vault).error(), kEnableFirst);
  EXPECT_FALSE(is_encrypted(vault));
}

TEST_F(EncryptedNotebook, WrongPasswordTamperingAndDamageLeaveTheFileAndTheLock) {
  // The returned vault is dropped because just the folder is wanted; each case opens a vault of
  // its own.
  locked_copy(folder);
  const std::string original = read_text(file);
  const Json envelope = *parse_json(original);
  // Flips the lowest bit of one decoded byte and encodes again, so the text remains valid
  // base64url and the failure has to come from decryption. In the ciphertext the last byte belongs
  // to the tag, the first to the encrypted data.
  const auto flip = [](const std::string& text, bool last) {
    std::string bytes = *base64url_decode(text);
    (last ? bytes.back() : bytes.front()) ^= 1;
    return base64url_encode(bytes);
  };
  // Changes one character and keeps the length: an id starting with 'a' now starts with 'b', any
  // other with 'a'. It therefore still passes the format check, unlike the four-character id
  // further down.
  std::string other_id = envelope["id"];
  other_id[0] = other_id[0] == 'a' ? 'b' : 'a';

  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    const char* password;
    std::string answer;
  };
  // Well-formed values that no longer fit together answer like a wrong password, because failed
  // decryption cannot tell the two apart. Values of the wrong shape, kind, version or iteration
  // count are reported as damage. An empty password has its own answer even though the envelope is
  // intact.
  const Case cases[] = {
      {"wrong password", [](Json&) {}, "tulip harbour violin 43", kWrongPassword},
      {"id", [&](Json& e) { e["id"] = other_id; }, kVaultPassword, kWrongPassword},
      {"salt", [](Json& e) { e["kdf"]["salt"] = base64url_encode(std::string(32, 's')); }, kVaultPassword,
       kWrongPassword},
      {"iv", [&](Json& e) { e["iv"] = flip(e["iv"], false); }, kVaultPassword, kWrongPassword},
      {"tag", [&](Json& e) { e["ciphertext"] = flip(e["ciphertext"], true); }, kVaultPassword, kWrongPassword},
      {"ciphertext byte", [&](Json& e) { e["ciphertext"] = flip(e["ciphertext"], false); }, kVaultPassword,
       kWrongPassword},
      {"kind", [](Json& e) { e["kind"] = "other"; }, kVaultPassword, kEnvelopeDamaged},
      {"version", [](Json& e) { e["version"] = 2; }, kVaultPassword, kEnvelopeDamaged},
      {"iterations", [](Json& e) { e["kdf"]["iterations"] = 100000; }, kVaultPassword, kEnvelopeDamaged},
      {"salt padded", [](Json& e) { e["kdf"]["salt"] = e["kdf"]["salt"].get<std::string>() + "="; }, kVaultPassword,
       kEnvelopeDamaged},
      {"iv short", [](Json& e) { e["iv"] = base64url_encode("short"); }, kVaultPassword, kEnvelopeDamaged},
      {"id short", [](Json& e) { e["id"] = "1234"; }, kVaultPassword, kEnvelopeDamaged},
      {"ciphertext missing", [](Json& e) { e.erase("ciphertext"); }, kVaultPassword, kEnvelopeDamaged},
      {"empty password", [](Json&) {}, "", kEnterPassword},
  };
  for (const Case& c : cases) {
    Json changed = envelope;
    c.edit(changed);
    // Kept for the comparison after the unlock, which must find the altered text unchanged,
    // neither repaired nor rewritten.
    const std::string text = compact_json(changed);
    write_text(file, text);
    Vault vault = open_test_vault(folder);
    auto unlocked = unlock_vault(vault, c.password);
    ASSERT_FALSE(unlocked) << c.what;
    EXPECT_EQ(unlocked.error(), c.answer) << c.what;
    EXPECT_EQ(read_text(file), text) << c.what;
    EXPECT_TRUE(is_locked(vault)) << c.what;
    EXPECT_EQ(load_document(vault).error(), "VAULT_LOCKED") << c.what;
  }

  // Without its last character the JSON is never closed, so the parser's own message, with its
  // position, has to reach the caller.
  write_text(file, original.substr(0, original.size() - 1));
  Vault vault = open_test_vault(folder);
  EXPECT_NE(unlock_vault(vault, kVaultPassword).error().text().find(" at line 1 column "), std::string::npos);
  fs::remove(file);
  // A missing file is an error for a vault already known to be encrypted; it is not taken for a
  // plain or new notebook.
  EXPECT_EQ(unlock_vault(vault, kVaultPassword).error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(is_locked(vault));

  // The right password afterwards opens the untouched file with every member kept.
  write_text(file, original);
  // Uses the vault that has just failed twice, so earlier failures must not stop a later unlock.
  auto unlocked = unlock_vault(vault, kVaultPassword);
  ASSERT_TRUE(unlocked) << unlocked.error();
  EXPECT_EQ(*unlocked, encrypted_sample());
  EXPECT_EQ(load_document(vault).value(), encrypted_sample());
  EXPECT_EQ(held_key(vault)->id, envelope["id"].get<std::string>());
}

TEST_F(EncryptedNotebook, SealedPlaintextWithoutAValidVaultIsRefused) {
  locked_copy(folder);
  // This key belongs to the password used below, so decryption succeeds and the refusal can come
  // from the contents alone.
  const VaultKey& key = EncryptedTemplate::get().key();
  // The first has no vault member at all; the second has one whose notes and settings are of the
  // wrong types.
  for (const Json& sealed : {Json::object({{"archive", Json::array()}}),
                             Json::object({{"vault", Json::object({{"notes", 1}, {"settings", true}})}})}) {
    ASSERT_TRUE(write_encrypted_notebook(folder, SealedNotebook::from_json(sealed), key));
    Vault vault = open_test_vault(folder);
    EXPECT_EQ(unlock_vault(vault, kVaultPassword).error(), "Invalid notebook.");
    EXPECT_TRUE(is_locked(vault));
  }
}

TEST_F(EncryptedNotebook, SaveWritesOnlyTheVaultMemberUnderTheSameKey) {
  Vault vault = unlocked_copy(folder);
  const Json before = *parse_json(read_text(file));
  ASSERT_TRUE(save_document(vault, edited()));
  EXPECT_EQ(load_document(vault).value(), edited());

  const Json after = *parse_json(read_text(file));
  // The id and key derivation settings must stay, or the password would no longer lead to the held
  // key. The iv must change, since each encryption under the same key needs its own.
  EXPECT_EQ(after["id"], before["id"]);
  EXPECT_EQ(after["kdf"], before["kdf"]);
  EXPECT_NE(after["iv"], before["iv"]);
  // Opened with the template's key, not the vault's, which proves that the save did not change
  // keys.
  const Json stored = stored_sealed(folder, EncryptedTemplate::get().key());
  EXPECT_EQ(stored["vault"], edited());
  // The save is given just the document, so the archive has to be carried over from the sealed
  // contents.
  EXPECT_EQ(stored["archive"], EncryptedTemplate::get().sealed()["archive"]);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(has_temp_file(folder));
}

// Whatever step of the write fails, the previous file stays openable, no temporary file
// is left and the cached notebook is the one that was stored.
TEST_F(EncryptedNotebook, FailedSaveKeepsThePreviousFileAndDocument) {
  Vault vault = unlocked_copy(folder);
  const std::string original = read_text(file);
  // Turns the save's result into the plain status that with_fault expects, passing the error on.
  auto save_edited = [&]() -> Status {
    auto saved = save_document(vault, edited());
    return saved ? Status{} : Status(fail(saved.error()));
  };
  // One vault goes through the whole table, so a failed save must also leave it fit for the next
  // attempt.
  for (const WriteFault& fault : kWriteFaults) {
    const std::string error = with_fault(fault, save_edited);
    EXPECT_NE(error, "succeeded") << fault.step;
    EXPECT_EQ(read_text(file), original) << fault.step;
    EXPECT_FALSE(has_temp_file(folder)) << fault.step;
    EXPECT_EQ(load_document(vault).value_or(Json()), encrypted_sample()) << fault.step;
  }
  // The folder flush after the rename: the new file is in place, the failure reported.
  const std::string error = with_fault({"folder flush", ops::Op::flush, 2, -1}, save_edited);
  EXPECT_EQ(error, "Input/output error (os error 5)");
  // The rename has already happened here, so an error from a save does not prove that the old
  // contents are still in place.
  EXPECT_EQ(stored_sealed(folder, EncryptedTemplate::get().key())["vault"], edited());
  EXPECT_FALSE(has_temp_file(folder));
}

// The unlocked notebook is read from its file with the held key: a file replaced since the
// unlock (another notebook's, or a damaged one) is neither handed out nor overwritten.
TEST_F(EncryptedNotebook, FileChangedSinceTheUnlockIsLeftAlone) {
  Vault other = open_test_vault(dir / "other");
  // Has the same password as the template but its own id and key, so a password change can open
  // this file and still find that it is the wrong notebook.
  ASSERT_TRUE(enable_vault_encryption(other, kVaultPassword, edited()));
  Json damaged = *parse_json(read_text(encrypted_notebook_path(EncryptedTemplate::get().folder())));
  std::string sealed = *base64url_decode(damaged["ciphertext"].get<std::string>());
  // Changes the sealed bytes but not the id or key derivation settings, so the file still looks
  // like the held notebook until decryption fails.
  sealed[sealed.size() / 2] ^= 1;
  damaged["ciphertext"] = base64url_encode(sealed);

  struct Case {
    const char* what;
    std::string text;
    // Differs by case because a password change tries the typed password on the file: the foreign
    // file opens but is not the held notebook, while the damaged one does not open at all.
    std::string password_change;
  };
  const Case cases[] = {
      {"another notebook's file", read_text(encrypted_notebook_path(dir / "other")), kChangedOnDisk},
      {"a damaged file", compact_json(damaged), kWrongPassword},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path at = dir / ("case" + std::to_string(++n));
    Vault vault = unlocked_copy(at);
    write_text(encrypted_notebook_path(at), c.text);
    EXPECT_EQ(save_document(vault, edited()).error(), kChangedOnDisk) << c.what;
    EXPECT_EQ(load_document(vault).error(), kChangedOnDisk) << c.what;
    EXPECT_EQ(migration_archive(vault).error(), kChangedOnDisk) << c.what;
    EXPECT_EQ(change_vault_password(vault, kVaultPassword, "a brand new passphrase").error(), c.password_change)
        << c.what;
    EXPECT_EQ(read_text(encrypted_notebook_path(at)), c.text) << c.what;
    EXPECT_FALSE(has_temp_file(at)) << c.what;
  }
}

// The read-back opens the file piece by piece: a notebook of several pieces verifies,
// and one byte changed in the middle of its file is caught.
TEST_F(EncryptedNotebook, ReadBackOfALargeNotebookOpensEveryPiece) {
  const VaultKey& key = EncryptedTemplate::get().key();
  // The archive is a filler of 3 << 20 = 3,145,728 characters, enough for several pieces. The fill
  // letter shows which version is stored.
  const auto notebook = [](char fill) {
    return SealedNotebook::from_json(
        Json::object({{"vault", encrypted_sample()}, {"archive", std::string(3u << 20, fill)}}));
  };
  ASSERT_TRUE(write_encrypted_notebook(folder, notebook('a'), key));
  const std::string first = read_text(file);
  {
    // Armed for this block alone, so the same write can succeed further down.
    ReadBackFault changed(0);
    EXPECT_EQ(write_encrypted_notebook(folder, notebook('b'), key).error(), kVerifyFailed);
  }
  EXPECT_EQ(read_text(file), first);
  EXPECT_FALSE(has_temp_file(folder));
  ASSERT_TRUE(write_encrypted_notebook(folder, notebook('b'), key));
  EXPECT_EQ(stored_sealed(folder, key)["archive"], Json(std::string(3u << 20, 'b')));
}

TEST_F(EncryptedNotebook, PasswordChangeRekeysTheSameNotebook) {
  Vault vault = unlocked_copy(folder);
  const std::string original = read_text(file);
  EXPECT_EQ(change_vault_password(vault, "tulip harbour violin 43", "a brand new passphrase").error(), kWrongPassword);
  // Eleven characters, given with the correct current password, so the refusal comes from the rule
  // for new passwords.
  EXPECT_EQ(change_vault_password(vault, kVaultPassword, "eleven char").error(), kPasswordRule);
  EXPECT_EQ(read_text(file), original);
  EXPECT_EQ(held_key(vault)->id, EncryptedTemplate::get().key().id);

  ASSERT_TRUE(change_vault_password(vault, kVaultPassword, "a brand new passphrase"));
  const Json envelope = *parse_json(read_text(file));
  // A new id and salt mean the key is derived afresh, not carried over to the new password.
  EXPECT_NE(envelope["id"], Json(EncryptedTemplate::get().key().id));
  EXPECT_NE(envelope["kdf"]["salt"], Json(EncryptedTemplate::get().key().salt));
  EXPECT_EQ(held_key(vault)->id, envelope["id"].get<std::string>());
  EXPECT_EQ(open_envelope_text(read_text(file), kVaultPassword).error(), kWrongPassword);
  auto opened = open_envelope_text(read_text(file), "a brand new passphrase");
  ASSERT_TRUE(opened) << opened.error();
  // Compares the whole sealed contents, so the archive has to survive the change along with the
  // document.
  EXPECT_EQ(parse_json(opened->document.text()).value(), EncryptedTemplate::get().sealed());
  // Saves go on under the new key.
  ASSERT_TRUE(save_document(vault, edited()));
  // The template's key no longer fits this file, so the check takes the key the vault now holds.
  EXPECT_EQ(stored_sealed(folder, *held_key(vault))["vault"], edited());
}

TEST_F(EncryptedNotebook, FailedPasswordChangeKeepsTheOldPassword) {
  Vault vault = unlocked_copy(folder);
  const std::string original = read_text(file);
  for (const WriteFault& fault : kWriteFaults) {
    if (fault.op == ops::Op::create) continue;  // no different from a failed save
    const std::string error =
        with_fault(fault, [&] { return change_vault_password(vault, kVaultPassword, "a brand new passphrase"); });
    EXPECT_NE(error, "succeeded") << fault.step;
    EXPECT_EQ(read_text(file), original) << fault.step;
    EXPECT_FALSE(has_temp_file(folder)) << fault.step;
    // Taking up the new key before the write has succeeded would leave the vault unable to open
    // the old file.
    EXPECT_EQ(held_key(vault)->id, EncryptedTemplate::get().key().id) << fault.step;
    EXPECT_EQ(stored_sealed(folder, *held_key(vault)), EncryptedTemplate::get().sealed()) << fault.step;
    EXPECT_EQ(load_document(vault).value_or(Json()), encrypted_sample()) << fault.step;
  }
}

TEST_F(EncryptedNotebook, ArchiveIsHandedOutAsStored) {
  Vault vault = unlocked_copy(folder);
  EXPECT_EQ(migration_archive(vault).value(), EncryptedTemplate::get().sealed()["archive"]);
  // The count is taken from the sealed archive, which holds three files in the template.
  EXPECT_EQ(vault.engine->encrypted()->archived_file_count(), 3u);
  Json without = parse_json(opened_sealed(vault)->text()).value();
  without.erase("archive");
  vault.engine = unlocked_engine(folder, SealedNotebook::from_json(without));
  // A missing archive reads as an empty list, not as an error.
  EXPECT_EQ(migration_archive(vault).value(), Json::array());
  EXPECT_EQ(vault.engine->encrypted()->archived_file_count(), 0u);
  vault.engine = unlocked_engine(folder, opened_sealed(vault)->with_member("archive", "odd"));
  // A member that is not a list is still handed out unchanged, but counts as zero files.
  EXPECT_EQ(migration_archive(vault).value(), Json("odd"));
  EXPECT_EQ(vault.engine->encrypted()->archived_file_count(), 0u);
}

TEST_F(EncryptedNotebook, StatusScansForReadableFilesEveryTime) {
  Vault vault = locked_copy(folder);
  // Zero archived files although the template has three: the archive is sealed, so its count is
  // not known while locked.
  const SecurityStatus locked{.enabled = true, .locked = true, .cleanup_pending = false, .archived_files = 0};
  EXPECT_EQ(vault_security_status(vault).value(), locked);
  write_text(folder / "Dropped.md", "from a sync tool");
  // A readable note dropped into the encrypted folder marks cleanup as pending, and removing it
  // clears the mark on the same vault, so the answer cannot be a remembered one.
  EXPECT_TRUE(vault_security_status(vault).value().cleanup_pending);
  fs::remove(folder / "Dropped.md");
  EXPECT_EQ(vault_security_status(vault).value(), locked);

  // A separate folder keeps the link made below away from the locked vault, which is used again at
  // the end.
  Vault unlocked = unlocked_copy(dir / "other");
  EXPECT_EQ(vault_security_status(unlocked).value(),
            (SecurityStatus{.enabled = true, .locked = false, .cleanup_pending = false, .archived_files = 3}));
  fs::create_symlink(dir / "elsewhere", dir / "other/Work");
  // The link makes the whole status call fail; it is not skipped or counted as a readable file.
  EXPECT_EQ(vault_security_status(unlocked).error(), kLinkedFiles);

  // Once encrypted, a notebook whose files vanish stays encrypted.
  fs::remove_all(folder / ".quorvale");
  EXPECT_EQ(load_document(vault).error(), "VAULT_LOCKED");
}
