// What a notebook folder changed outside the program can hold, and how loading copes:
// nothing the user wrote is lost and no later save is blocked.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "keystore/local_state_key_store.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/note_file.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

const std::string kA = note_id("1a2b3c4d", 1);
const std::string kB = note_id("5e6f7a8b", 2);
const std::string kUuid = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Names every file below root with forward slashes. is_directory() follows links, so the second
// test is what keeps a link to a folder in the list; the iterator does not enter such a link, and
// plain folders are left out.
std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory() || entry.is_symlink()) names.insert(entry.path().lexically_relative(root).generic_string());
  }
  return names;
}

class HostileFiles : public ::testing::Test {
 protected:
  TempFolder dir;
  fs::path folder = dir / "nb";
  Vault vault = open_test_vault(folder);

  Json two_notes() {
    return make_document(Json::array({make_note(kA, "Plan", "short plan"), make_note(kB, "Idea", "an idea")}));
  }
};

}  // namespace

TEST_F(HostileFiles, OversizedNoteFileKeepsTheSavedBodyAndItsTextAside) {
  const Json document = two_notes();
  ASSERT_TRUE(save_vault(vault, document));
  const fs::path plan = folder / "Notes/Plan--1a2b3c4d.md";
  // The file's text already holds the 10 characters of "short plan", so adding kMaxBodyUnits more
  // takes the body 10 past the limit.
  const std::string grown = read_text(plan) + std::string(kMaxBodyUnits, 'x');
  write_text(plan, grown);

  // A newly opened vault remembers nothing of the save above and has to take the change from disk.
  Vault reader = open_test_vault(folder);
  auto loaded = load_vault(reader);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)["notes"][0]["body"], "short plan");
  ASSERT_EQ((*loaded)["notices"].size(), 1u);
  const std::string notice = (*loaded)["notices"][0];
  EXPECT_TRUE(notice.starts_with("The file of the note \"Plan\" was made longer outside Vellumry than a note can be"))
      << notice;

  std::set<std::string> recovered;
  for (const auto& entry : fs::directory_iterator(folder / ".quorvale/recovered")) {
    recovered.insert(entry.path().filename().string());
    // The copy is the whole file as found, header included, and the notice has to name it so that
    // the user can find it.
    EXPECT_EQ(read_text(entry.path()), grown);
    EXPECT_NE(notice.find(".quorvale/recovered/" + entry.path().filename().string()), std::string::npos);
  }
  EXPECT_EQ(recovered.size(), 1u);

  // The page saves what it was given, unchanged: that passes, and puts the note's own
  // body back into its file without a second copy.
  Json answered = *loaded;
  // The notices belong to the answer of a load, not to the document, so they are taken out before
  // it is saved.
  answered.erase("notices");
  ASSERT_TRUE(save_vault(reader, answered));
  EXPECT_EQ(note_body_of(read_text(plan)), "short plan");
  Vault again = open_test_vault(folder);
  auto reloaded = load_vault(again);
  ASSERT_TRUE(reloaded) << reloaded.error();
  EXPECT_FALSE(reloaded->contains("notices"));
  std::size_t copies = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / ".quorvale/recovered")) ++copies;
  // Still one copy after another save and load: the first save put the short body back, so the
  // second load finds nothing too long to set aside.
  EXPECT_EQ(copies, 1u);
}

TEST_F(HostileFiles, LostKeyStoreLoadsTheNotesAndAsksToReconnectSync) {
  // Each kind of damage gets its own home folder, so neither run sees the other's keys or notes.
  for (const char* damage : {"deleted", "garbage"}) {
    const fs::path home = dir / damage;
    // Builds a new key store at each call, so the reader has to go back to the damaged file and
    // cannot use keys the writer had in memory.
    auto real_keys = [&] {
      return std::make_unique<keystore::LocalStateKeyStore>(
          home / "data/Local State", data_protection::DataProtection(home / "state/data-protection.key"));
    };
    Vault sealed_vault = *open_vault(home / "nb", real_keys());
    Json document = two_notes();
    // Two settings that must fare differently: the sync entry is lost with the key store, while
    // the theme has to come through.
    document["settings"] = {{"theme", "dark"}, {"sync", {{"token", "secret"}}}};
    ASSERT_TRUE(save_vault(sealed_vault, document));
    if (std::string(damage) == "deleted") {
      fs::remove(home / "data/Local State");
    } else {
      write_text(home / "data/Local State", "{not json");
    }

    Vault reader = *open_vault(home / "nb", real_keys());
    auto loaded = load_vault(reader);
    ASSERT_TRUE(loaded) << damage << ": " << loaded.error();
    EXPECT_EQ((*loaded)["notes"].size(), 2u) << damage;
    EXPECT_EQ((*loaded)["settings"]["sync"], nullptr) << damage;
    EXPECT_EQ((*loaded)["settings"]["theme"], "dark") << damage;
    EXPECT_EQ((*loaded)["notices"], Json::array({kSyncNeedsReconnecting})) << damage;

    Json answered = *loaded;
    answered.erase("notices");
    // The document without its sync settings must still be accepted, or the lost keys would block
    // each later save.
    EXPECT_TRUE(save_vault(reader, answered)) << damage;
  }
}

TEST_F(HostileFiles, StaleTemporaryFilesGoAtTheFirstLoadAndNothingElse) {
  ASSERT_TRUE(save_vault(vault, two_notes()));
  TempFolder outside;
  // A temporary file is named after its target, followed by a dot, a UUID and ".tmp".
  const std::string temp = "." + kUuid + ".tmp";
  write_text(folder / ("Notes/Plan--1a2b3c4d.md" + temp), "half a note");
  write_text(folder / (".quorvale/notebook.json" + temp), "half an index");
  // Upper case, in a nested folder and with no note beside it: the clean-up must match without
  // regard to case and reach every level.
  write_text(folder / ("Deep/Er/x.md." + std::string("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D") + ".TMP"), "x");
  write_text(folder / "Notes/keep.tmp", "not ours");
  // Dropping one digit leaves 7 in the first group where a UUID has 8, so the name does not match
  // and the file stays.
  write_text(folder / ("Notes/short." + kUuid.substr(1) + ".tmp"), "not ours either");
  write_text(outside / ("far.md" + temp), "outside");
  // Two traps: a linked folder whose target holds a matching file, and a link whose own name
  // matches. Both links must stay, and the file behind them must be left alone.
  fs::create_directory_symlink(outside.path(), folder / "Linked");
  fs::create_symlink(outside / ("far.md" + temp), folder / ("link.md" + temp));

  Vault reader = open_test_vault(folder);
  ASSERT_TRUE(load_vault(reader));
  EXPECT_EQ(files_under(folder), (std::set<std::string>{
                                     ".quorvale/notebook.json",
                                     "Linked",
                                     "Notes/Idea--5e6f7a8b.md",
                                     "Notes/Plan--1a2b3c4d.md",
                                     "Notes/keep.tmp",
                                     "Notes/short." + kUuid.substr(1) + ".tmp",
                                     "link.md" + temp,
                                 }));
  EXPECT_EQ(read_text(outside / ("far.md" + temp)), "outside");
}
