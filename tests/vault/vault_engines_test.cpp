// The open notebook hands every operation to the engine it holds: one table of the door's
// operations, run against a plain notebook, a locked encrypted one and an unlocked one.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "support/vault_encrypted_fixture.hpp"
#include "vault/enable_encryption.hpp"
#include "vault/encrypted/encrypted_engine.hpp"
#include "vault/encrypted/plaintext_files.hpp"
#include "vault/envelope/envelope.hpp"
#include "vault/envelope/envelope_keys.hpp"
#include "vault/plain/plain_engine.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

// Picks how a run's vault is set up and also serves as the key to its expected answer.
enum class Held { plain, locked, unlocked };

// Stands for success among the error texts, so one table column can hold either outcome.
constexpr const char* kDone = "done";

// Both overloads drop the value of a success, so the table checks whether a call is allowed, not
// what it returns.
std::string answer_of(const Status& status) { return status ? kDone : status.error().text(); }
template <typename T>
std::string answer_of(const Result<T>& result) {
  return result ? kDone : result.error().text();
}

// Flags appear in the text when set, so an unexpected one breaks the comparison too. An encrypted,
// locked notebook without pending cleanup gives "enabled, locked, 0 archived".
std::string status_text(const Result<SecurityStatus>& status) {
  if (!status) return status.error();
  return std::string(status->enabled ? "enabled" : "plain") + (status->locked ? ", locked" : "") +
         (status->cleanup_pending ? ", cleanup pending" : "") + ", " + std::to_string(status->archived_files) +
         " archived";
}

struct Operation {
  const char* name;
  std::function<std::string(Vault&)> run;
  // Needs an entry for each of the three states, because the lookup uses at(), which throws when a
  // key is missing.
  std::map<Held, std::string> answers;
};

// A second password long enough to be accepted as a new one.
constexpr const char* kNextPassword = "a brand new passphrase";

}  // namespace

TEST(NotebookEngines, EachOperationAnswersForTheEngineTheRecordHolds) {
  // Some answers are easy to break. An invalid document is refused alike in all three states, so
  // that check comes before the lock. Unlocking an already unlocked notebook still tests the
  // password, so a wrong one is refused. A plain notebook answers a password change with "unlock
  // first", but an unlock with "not encrypted".
  const Operation operations[] = {
      {"load",
       [](Vault& v) { return answer_of(load_document(v)); },
       {{Held::plain, kDone}, {Held::locked, "VAULT_LOCKED"}, {Held::unlocked, kDone}}},
      {"save",
       [](Vault& v) { return answer_of(save_document(v, encrypted_sample())); },
       {{Held::plain, kDone}, {Held::locked, kUnlockBeforeSaving}, {Held::unlocked, kDone}}},
      {"save of an invalid document",
       [](Vault& v) { return answer_of(save_document(v, make_document(Json::array(), 0))); },
       {{Held::plain, kInvalidNotebook}, {Held::locked, kInvalidNotebook}, {Held::unlocked, kInvalidNotebook}}},
      {"security status",
       [](Vault& v) { return status_text(vault_security_status(v)); },
       {{Held::plain, "plain, 0 archived"},
        {Held::locked, "enabled, locked, 0 archived"},
        {Held::unlocked, "enabled, 3 archived"}}},
      {"unlock",
       [](Vault& v) { return answer_of(unlock_vault(v, kVaultPassword)); },
       {{Held::plain, kNotEncrypted}, {Held::locked, kDone}, {Held::unlocked, kDone}}},
      {"unlock with a wrong password",
       [](Vault& v) { return answer_of(unlock_vault(v, kNextPassword)); },
       {{Held::plain, kNotEncrypted}, {Held::locked, kWrongPassword}, {Held::unlocked, kWrongPassword}}},
      {"change password",
       [](Vault& v) { return answer_of(change_vault_password(v, kVaultPassword, kNextPassword)); },
       {{Held::plain, kUnlockFirst}, {Held::locked, kUnlockFirst}, {Held::unlocked, kDone}}},
      {"backup",
       [](Vault& v) { return answer_of(encrypted_backup(v)); },
       {{Held::plain, kEnableFirst}, {Held::locked, kDone}, {Held::unlocked, kDone}}},
      {"migration archive",
       [](Vault& v) { return answer_of(migration_archive(v)); },
       {{Held::plain, kUnlockFirst}, {Held::locked, kUnlockFirst}, {Held::unlocked, kDone}}},
      {"cleanup",
       [](Vault& v) { return answer_of(cleanup_archived_files(v)); },
       {{Held::plain, kUnlockFirst}, {Held::locked, kUnlockFirst}, {Held::unlocked, kDone}}},
      {"enable encryption",
       [](Vault& v) { return answer_of(enable_vault_encryption(v, kVaultPassword, encrypted_sample())); },
       {{Held::plain, kDone}, {Held::locked, kAlreadyEncrypted}, {Held::unlocked, kAlreadyEncrypted}}},
  };
  const std::pair<Held, const char*> holds[] = {
      {Held::plain, "plain"}, {Held::locked, "locked"}, {Held::unlocked, "unlocked"}};

  TempFolder dir;
  int run = 0;
  for (const Operation& operation : operations) {
    for (const auto& [held, held_name] : holds) {
      // A new folder for each pair, since operations such as enabling encryption or changing the
      // password alter what they run on. Eleven operations in three states use folders "0" to
      // "32".
      const fs::path folder = dir / std::to_string(run++);
      Vault vault = held == Held::plain    ? open_test_vault(folder)
                    : held == Held::locked ? locked_copy(folder)
                                           : unlocked_copy(folder);
      // The copies already carry the sample, while a new plain vault has nothing stored, so it is
      // saved here to start from the same document.
      if (held == Held::plain) {
        ASSERT_TRUE(save_document(vault, encrypted_sample()));
      }
      EXPECT_EQ(operation.run(vault), operation.answers.at(held))
          << operation.name << " on a " << held_name << " notebook";
    }
  }
}

// The engine follows the folder: a plain record takes the encrypted engine, locked, as
// soon as the folder shows an encrypted notebook, and keeps it; enabling leaves it
// unlocked, and locking keeps the encrypted engine.
TEST(NotebookEngines, TheRecordHoldsTheEngineTheFolderCallsFor) {
  TempFolder dir;
  Vault marked = open_test_vault(dir / "marked");
  ASSERT_TRUE(save_document(marked, encrypted_sample()));
  EXPECT_FALSE(is_encrypted(marked));
  EXPECT_FALSE(folder_record(marked).files.empty());
  // The marker's presence is enough: "{}" is no usable envelope, yet the folder now counts as
  // encrypted.
  write_text(encrypted_marker_path(dir / "marked"), "{}");
  // The open record notices the marker during an ordinary call and answers as locked, without
  // being reopened.
  EXPECT_EQ(load_document(marked).error(), kVaultLocked);
  ASSERT_TRUE(is_encrypted(marked));
  EXPECT_FALSE(held_key(marked));
  fs::remove(encrypted_marker_path(dir / "marked"));
  // With the marker gone the record still refuses, so a vanished file cannot lead to a readable
  // copy being written in its place.
  EXPECT_EQ(save_document(marked, encrypted_sample()).error(), kUnlockBeforeSaving);

  Vault enabled = open_test_vault(dir / "enabled");
  ASSERT_TRUE(save_document(enabled, encrypted_sample()));
  ASSERT_TRUE(enable_vault_encryption(enabled, kVaultPassword, encrypted_sample()));
  // Enabling keeps both the key and the opened contents, so work goes on without an unlock.
  ASSERT_TRUE(held_key(enabled) && opened_sealed(enabled));
  lock_vault(enabled);
  EXPECT_TRUE(is_encrypted(enabled));
  // Locking has to drop both: opened contents left behind would still be readable without the key.
  EXPECT_FALSE(held_key(enabled) || opened_sealed(enabled));
  // Neither key nor contents are left in the record, so the document has to come from the file
  // through the password.
  EXPECT_EQ(unlock_vault(enabled, kVaultPassword).value(), encrypted_sample());
}
