// What a notebook folder changed outside the program can hold, and how loading copes:
// nothing the user wrote is lost and no later save is blocked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "keystore/local_state_key_store.hpp"
#include "support/notebook_fixture.hpp"
#include "support/temp_folder.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/plain/note_file.hpp"
#include "vault/plain/notebook_loader.hpp"
#include "vault/plain/notebook_writer.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

// The first argument comes back as the end of the note's file name, as in "Plan--1a2b3c4d.md", so
// the tests below spell those paths out by hand; changing an id here means changing them too.
const std::string kA = note_id("1a2b3c4d", 1);
const std::string kB = note_id("5e6f7a8b", 2);
// Lower case and with a 4 at the head of the third group. The stale file test sets this form
// against an upper-case one and one whose third group starts with 1.
const std::string kUuid = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// The members are set up in declaration order and each needs the one before it: folder is built
// from dir, and vault is opened on folder. Reordering them would read a member before it is
// constructed.
class HostileFiles : public ::testing::Test {
 protected:
  TempFolder dir;
  fs::path folder = dir / "nb";
  Vault vault = open_test_vault(folder);

  // Builds a fresh document on each call, so a test can change its copy freely. The order matters:
  // the tests reach "Plan" as notes[0] and "Idea" as notes[1].
  Json two_notes() {
    return make_document(Json::array({make_note(kA, "Plan", "short plan"), make_note(kB, "Idea", "an idea")}));
  }
};

}  // namespace

TEST_F(HostileFiles, OversizedNoteFileKeepsTheSavedBodyAndItsTextAside) {
  const Json document = two_notes();
  ASSERT_TRUE(save_document(vault, document));
  const fs::path plan = folder / "Notes/Plan--1a2b3c4d.md";
  // The file ends with its body, so the new body is the 10 characters of "short plan" plus
  // kMaxBodyUnits more. That is over the limit by the body alone, whatever the front matter counts
  // for.
  const std::string grown = read_text(plan) + std::string(kMaxBodyUnits, 'x');
  write_text(plan, grown);

  // A second vault on the same folder plays the next start of the program: what it knows comes
  // from the disk, not from the save made through the fixture's vault.
  Vault reader = open_test_vault(folder);
  auto loaded = load_document(reader);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)["notes"][0]["body"], "short plan");
  ASSERT_EQ((*loaded)["notices"].size(), 1u);
  const std::string notice = (*loaded)["notices"][0];
  EXPECT_TRUE(notice.starts_with("The file of the note \"Plan\" was made longer outside Vellumry than a note can be"))
      << notice;

  std::set<std::string> recovered;
  for (const auto& entry : fs::directory_iterator(folder / ".quorvale/recovered")) {
    recovered.insert(entry.path().filename().string());
    EXPECT_EQ(read_text(entry.path()), grown);
    EXPECT_NE(notice.find(".quorvale/recovered/" + entry.path().filename().string()), std::string::npos);
  }
  // Needed beside the checks in the loop, which would all be skipped if the folder were there but
  // empty.
  EXPECT_EQ(recovered.size(), 1u);

  // The page saves what it was given, unchanged: that passes, and puts the note's own
  // body back into its file without a second copy.
  Json answered = *loaded;
  // The notices are part of the answer to a load, not of the notebook, so they are taken out
  // before the document is handed back to a save.
  answered.erase("notices");
  ASSERT_TRUE(save_document(reader, answered));
  EXPECT_EQ(note_body_of(read_text(plan)), "short plan");
  Vault again = open_test_vault(folder);
  auto reloaded = load_document(again);
  ASSERT_TRUE(reloaded) << reloaded.error();
  EXPECT_FALSE(reloaded->contains("notices"));
  // Counted again after the second save and load, since either of them could have added another
  // copy of the long text.
  std::size_t copies = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / ".quorvale/recovered")) ++copies;
  EXPECT_EQ(copies, 1u);
}

// Whatever folder a note names (a synced note, an import, a page that lost its way), its
// file never goes into the program's own folder or a hidden one, and the note loads back.
TEST_F(HostileFiles, ANoteFileNeverGoesIntoAFolderOfTheProgramOrAHiddenOne) {
  const std::string folders[] = {".quorvale", ".QUORVALE", ".quorvale\\recovered", ".quorvale/trash", ".hidden",
                                 "..",        ".",         "../.quorvale"};
  Json notes = Json::array();
  int serial = 0;
  for (const std::string& name : folders) {
    ++serial;
    // All the ids share their first part, so the file names share the ending "--e5c10000"; the
    // serial in the title is what tells them apart, as in "Esc 1--e5c10000.md".
    notes.push_back(make_note(note_id("e5c10000", serial), "Esc " + std::to_string(serial), "body", name));
  }
  const Json document = make_document(notes);
  ASSERT_TRUE(save_document(vault, document));
  for (const std::string& file : list_tree(folder)) {
    if (!fs::is_regular_file(folder / file)) continue;
    // Paths are relative to the notebook folder, so a leading dot means a hidden entry at its top.
    // Just the index and the lock file may be there; a note sent to ".quorvale" passes because its
    // path starts with "_".
    EXPECT_TRUE(!file.starts_with('.') || file == ".quorvale/notebook.json" || file == ".quorvale/notebook.lock")
        << file;
  }
  EXPECT_TRUE(fs::is_regular_file(folder / "_.quorvale/Esc 1--e5c10000.md"));
  Vault reader = open_test_vault(folder);
  auto loaded = load_document(reader);
  ASSERT_TRUE(loaded) << loaded.error();
  // The notes must come back with the folder names they were given: the first still says
  // ".quorvale" although its file lies in "_.quorvale". The changed name is a matter of the disk
  // alone.
  EXPECT_EQ((*loaded)["notes"], document["notes"]);
}

TEST_F(HostileFiles, LostKeyStoreLoadsTheNotesAndAsksToReconnectSync) {
  // The loop variable is a std::string so that the comparisons below compare text; with plain
  // literals they would compare pointers.
  for (const std::string damage : {"deleted", "garbage", "folder"}) {
    const fs::path home = dir / damage;
    // Makes a new store over the same two paths on each call, so every vault opened below starts
    // from what is on disk. Only "Local State" gets damaged; the data protection key file is left
    // as it was.
    auto real_keys = [&] {
      return std::make_unique<keystore::LocalStateKeyStore>(
          home / "data/Local State", data_protection::DataProtection(home / "state/data-protection.key"));
    };
    Vault sealed_vault = *open_vault(home / "nb", real_keys());
    Json document = two_notes();
    // One plain setting and one that depends on the key store. After the damage the theme must
    // survive while the sync entry comes back as null.
    document["settings"] = {{"theme", "dark"}, {"sync", {{"token", "secret"}}}};
    ASSERT_TRUE(save_document(sealed_vault, document));
    if (damage == "deleted") {
      fs::remove(home / "data/Local State");
    } else if (damage == "garbage") {
      write_text(home / "data/Local State", "{not json");
    } else {
      fs::remove(home / "data/Local State");
      // The child folder makes "Local State" a directory that is not empty, so neither a plain
      // remove nor a rename of a file onto it can clear the way for a new key store.
      fs::create_directories(home / "data/Local State/inside");
    }

    Vault reader = *open_vault(home / "nb", real_keys());
    auto loaded = load_document(reader);
    ASSERT_TRUE(loaded) << damage << ": " << loaded.error();
    EXPECT_EQ((*loaded)["notes"].size(), 2u) << damage;
    EXPECT_EQ((*loaded)["settings"]["sync"], nullptr) << damage;
    EXPECT_EQ((*loaded)["settings"]["theme"], "dark") << damage;
    EXPECT_EQ((*loaded)["notices"], Json::array({kSyncNeedsReconnecting})) << damage;

    Json answered = *loaded;
    answered.erase("notices");
    // The null left in place of the sync settings must itself be savable, or a user who never
    // reconnects could not save at all.
    EXPECT_TRUE(save_document(reader, answered)) << damage;

    // Sync connected again: every save goes on, and the next start opens the connection.
    answered["settings"]["sync"] = {{"token", "again"}};
    answered["notes"].push_back(make_note(note_id("9c9c9c9c", 3), "Made meanwhile", "new note"));
    answered["notes"][0]["title"] = "Renamed";
    // The edit id changes together with the title, as it does for each note edited through a
    // document in these tests.
    answered["notes"][0]["editId"] = "e2";
    auto saved = save_document(reader, answered);
    ASSERT_TRUE(saved) << damage << ": " << saved.error();
    Vault restarted = *open_vault(home / "nb", real_keys());
    auto reopened = load_document(restarted);
    ASSERT_TRUE(reopened) << damage << ": " << reopened.error();
    EXPECT_FALSE(reopened->contains("notices")) << damage;
    // The restarted vault has a key store built anew from disk, so reading the token back shows
    // that the replacement key was stored and not just held in memory by the reader.
    EXPECT_EQ((*reopened)["settings"]["sync"], answered["settings"]["sync"]) << damage;
    EXPECT_EQ((*reopened)["notes"].size(), 3u) << damage;
    EXPECT_EQ((*reopened)["notes"][0]["title"], "Renamed") << damage;
    EXPECT_TRUE(fs::exists(home / "nb/Notes/Renamed--1a2b3c4d.md")) << damage;
  }
}

TEST_F(HostileFiles, StaleTemporaryFilesOfOurOwnFilesGoAtTheFirstLoadAndNothingElse) {
  ASSERT_TRUE(save_document(vault, two_notes()));
  TempFolder outside;
  // Appended to a full file name, so a leftover reads "Plan--1a2b3c4d.md.", then the UUID, then
  // ".tmp".
  const std::string temp = "." + kUuid + ".tmp";
  struct Row {
    std::string path;
    bool removed;
  };
  // Each kept row misses the accepted form in some way. "Notes/readme.md" lacks the "--" and id
  // ending, "Plan--1a2b3c4d.md" lies outside a note folder, "Deep/Er" is one folder too deep, and
  // the "short" name has a UUID one character short.
  const Row rows[] = {
      {"Notes/Plan--1a2b3c4d.md" + temp, true},
      {".quorvale/notebook.json" + temp, true},
      {".quorvale/protected.json" + temp, true},
      {".quorvale/notebook.encrypted.json" + temp, true},
      {".quorvale/trash/Old--1a2b3c4d.md" + temp, true},
      {".quorvale/recovered/Plan-" + kUuid + ".md" + temp, true},
      // Not a file of ours, or not where we write it.
      {"photo.jpg" + temp, false},
      {"Notes/photo.jpg" + temp, false},
      {"Notes/readme.md" + temp, false},
      {"Plan--1a2b3c4d.md" + temp, false},
      {"Deep/Er/x--1a2b3c4d.md" + temp, false},
      {".quorvale/settings.json" + temp, false},
      {"Notes/keep.tmp", false},
      {"Notes/short." + kUuid.substr(1) + ".tmp", false},
      // Named like ours in another letter case or with another UUID version: never written here.
      {".quorvale/trash/Old--1a2b3c4d.md.0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.TMP", false},
      {"Notes/Plan--1a2b3c4d.md.0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.tmp", false},
      {"Notes/Plan--1a2b3c4d.md." + kUuid + ".TMP", false},
      {"Notes/Plan--1a2b3c4d.md.0a1b2c3d-4e5f-1a6b-8c7d-9e0f1a2b3c4d.tmp", false},
  };
  for (const Row& row : rows) write_text(folder / row.path, "left behind");
  write_text(outside / ("far--1a2b3c4d.md" + temp), "outside");
  // Through this link the outside file appears as "Linked/far--1a2b3c4d.md" with the temporary
  // ending, just the form that is removed. It survives only if the cleanup does not follow linked
  // folders.
  fs::create_directory_symlink(outside.path(), folder / "Linked");
  fs::create_symlink(outside / ("far--1a2b3c4d.md" + temp), folder / ("Notes/link--1a2b3c4d.md" + temp));

  Vault reader = open_test_vault(folder);
  ASSERT_TRUE(load_document(reader));
  for (const Row& row : rows) EXPECT_EQ(fs::exists(folder / row.path), !row.removed) << row.path;
  // Asks about the link itself; fs::exists would follow it and answer for the outside file
  // instead.
  EXPECT_TRUE(fs::is_symlink(folder / ("Notes/link--1a2b3c4d.md" + temp)));
  EXPECT_EQ(read_text(outside / ("far--1a2b3c4d.md" + temp)), "outside");
  EXPECT_TRUE(fs::exists(folder / "Notes/Plan--1a2b3c4d.md"));
  EXPECT_TRUE(fs::exists(folder / ".quorvale/notebook.json"));
}

TEST_F(HostileFiles, ByteOrderMarkBeforeTheFrontMatterIsNoPartOfTheBody) {
  const Json document = two_notes();
  ASSERT_TRUE(save_document(vault, document));
  const fs::path plan = folder / "Notes/Plan--1a2b3c4d.md";
  const fs::path idea = folder / "Notes/Idea--5e6f7a8b.md";
  // As an editor that marks its UTF-8 writes them: one unchanged, one edited.
  write_text(plan, "\xEF\xBB\xBF" + read_text(plan));
  // The file ends with the 7 characters of "an idea", so cutting 7 leaves the front matter
  // untouched and only the body is replaced.
  const std::string idea_text = read_text(idea);
  write_text(idea, "\xEF\xBB\xBF" + idea_text.substr(0, idea_text.size() - 7) + "a better idea");

  Vault reader = open_test_vault(folder);
  auto loaded = load_document(reader);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)["notes"][0]["body"], "short plan");
  // The mark alone does not count as an edit, so the id stays; the second note's text did change,
  // so it must get a new one.
  EXPECT_EQ((*loaded)["notes"][0]["editId"], "e1");
  EXPECT_EQ((*loaded)["notes"][1]["body"], "a better idea");
  EXPECT_NE((*loaded)["notes"][1]["editId"], "e1");

  // The next write of each note writes no mark and keeps no copy: the text on disk was
  // the one loaded.
  Json changed = *loaded;
  // Both notes are changed so that both files are written again; the checks below look at what
  // those writes leave.
  changed["notes"][0]["editId"] = "e2";
  changed["notes"][0]["body"] = "longer plan";
  changed["notes"][1]["editId"] = "e3";
  changed["notes"][1]["body"] = "a better idea, typed on";
  ASSERT_TRUE(save_document(reader, changed));
  EXPECT_TRUE(read_text(plan).starts_with("---\nquorvale-id: "));
  EXPECT_TRUE(read_text(idea).starts_with("---\nquorvale-id: "));
  EXPECT_EQ(note_body_of(read_text(idea)), "a better idea, typed on");
  EXPECT_FALSE(fs::exists(folder / ".quorvale/recovered"));
}

TEST_F(HostileFiles, ALoadThatFailsNamesTheFileOrFolderThatStoppedIt) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below can capture nothing. That is why they repeat
    // the note's path while the expected messages can use the variable plan.
    void (*damage)(const fs::path& folder);
    std::string expected;
  };
  const std::string plan = "Notes/Plan--1a2b3c4d.md";
  const Case cases[] = {
      {"folder in the note's place",
       [](const fs::path& f) {
         fs::remove(f / "Notes/Plan--1a2b3c4d.md");
         fs::create_directory(f / "Notes/Plan--1a2b3c4d.md");
       },
       "The notebook file \"" + plan + "\" is not a regular file."},
      {"FIFO in the note's place",
       [](const fs::path& f) {
         fs::remove(f / "Notes/Plan--1a2b3c4d.md");
         // A FIFO with no writer blocks whoever opens it for reading in the ordinary way, so a
         // loader that did not look at the file type first would hang here rather than fail. The
         // assertion returns from the lambda only, not from the test.
         ASSERT_EQ(::mkfifo((f / "Notes/Plan--1a2b3c4d.md").c_str(), 0600), 0);
       },
       "The notebook file \"" + plan + "\" is not a regular file."},
      {"link to itself in the note's place",
       [](const fs::path& f) {
         fs::remove(f / "Notes/Plan--1a2b3c4d.md");
         // A relative target is resolved from the folder that holds the link, so the bare file
         // name points back at the link itself.
         fs::create_symlink("Plan--1a2b3c4d.md", f / "Notes/Plan--1a2b3c4d.md");
       },
       "The notebook file \"" + plan + "\" is a link that leads back to itself, so it cannot be read."},
      {"link to itself by its full path",
       [](const fs::path& f) {
         fs::remove(f / "Notes/Plan--1a2b3c4d.md");
         fs::create_symlink(f / "Notes/Plan--1a2b3c4d.md", f / "Notes/Plan--1a2b3c4d.md");
       },
       "The notebook file \"" + plan + "\" is a link that leads back to itself, so it cannot be read."},
      {"file in the note folder's place",
       [](const fs::path& f) {
         fs::remove_all(f / "Notes");
         write_text(f / "Notes", "x");
       },
       "The notebook file \"" + plan + "\" could not be read: Not a directory (os error 20)"},
      {"link to itself in the index's place",
       [](const fs::path& f) {
         fs::remove(f / ".quorvale/notebook.json");
         fs::create_symlink("notebook.json", f / ".quorvale/notebook.json");
       },
       "The notebook file \".quorvale/notebook.json\" is a link that leads back to itself, so it cannot be read."},
      {"file in the place of .quorvale",
       [](const fs::path& f) {
         // The error names notebook.encrypted.json and not the index, because that is the path
         // whose check fails first once ".quorvale" is a file.
         fs::remove_all(f / ".quorvale");
         write_text(f / ".quorvale", "x");
       },
       "The notebook file \".quorvale/notebook.encrypted.json\" could not be checked: Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder case_dir;
    const fs::path nb = case_dir / "nb";
    Vault writer = open_test_vault(nb);
    ASSERT_TRUE(save_document(writer, two_notes()));
    // The damage comes after the save and before the reader is opened. Opening must still succeed,
    // as the message is expected from the load.
    c.damage(nb);
    Vault reader = open_test_vault(nb);
    auto loaded = load_document(reader);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), c.expected);
  }

  // The notebook folder itself: named by its full path.
  TempFolder case_dir;
  write_text(case_dir / "nb", "not a folder");
  Vault reader = open_test_vault(case_dir / "nb");
  auto loaded = load_document(reader);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "The notebook folder \"" + (case_dir / "nb").string() +
                                "\" could not be opened: Not a directory (os error 20)");
}

TEST_F(HostileFiles, DeepValuesKeepTheIndexWithinAFixedMultipleOfTheSave) {
  // Builds the value as text and parses it: depth 2 with "[", "]" and "0" gives "[[0]]". Saving
  // and loading therefore meet a value the parser has already accepted.
  auto nested = [](std::size_t depth, const std::string& open, const std::string& close, const std::string& inner) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return *parse_json(text);
  };
  std::string zeros = "0";
  for (int i = 1; i < 20000; ++i) zeros += ",0";
  std::string members = "\"k0\":0";
  for (int i = 1; i < 5000; ++i) members += ",\"k" + std::to_string(i) + "\":0";
  struct Shape {
    const char* name;
    Json value;
  };
  // The document and its settings object add two levels around each value, so with
  // kPrettyIndentDepth - 2 arrays the zeros sit inside exactly kPrettyIndentDepth containers.
  const Shape shapes[] = {
      {"many siblings 500 arrays deep", nested(500, "[", "]", zeros)},
      {"many members 500 objects deep", nested(500, "{\"d\":", "}", "{" + members + "}")},
      {"many siblings just above the compact depth", nested(kPrettyIndentDepth - 2, "[", "]", zeros)},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    TempFolder case_dir;
    Vault writer = open_test_vault(case_dir / "nb");
    Json document = two_notes();
    document["settings"]["deep"] = shape.value;
    auto saved = save_document(writer, document);
    ASSERT_TRUE(saved) << saved.error();
    const std::uint64_t index_size = fs::file_size(case_dir / "nb/.quorvale/notebook.json");
    // In compact form a further zero costs two bytes, ",0". On a line of its own, indented 500
    // levels deep, it would cost over 500, so the bound fails if indentation keeps growing with
    // depth.
    EXPECT_LE(index_size, (kPrettyIndentDepth + 2) * compact_json(document).size());
    Vault reader = open_test_vault(case_dir / "nb");
    auto loaded = load_document(reader);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ((*loaded)["settings"]["deep"], shape.value);
  }
}

TEST_F(HostileFiles, ASaveWhoseIndexWouldPassTheReadLimitWritesNothing) {
  ASSERT_TRUE(save_document(vault, two_notes()));
  const std::string index_before = read_text(folder / ".quorvale/notebook.json");

  Json document = two_notes();
  document["notes"][0]["body"] = "changed plan";
  document["notes"][0]["editId"] = "e2";
  document["notes"].push_back(make_note(note_id("9c9c9c9c", 3), "New", "new note"));
  // These 8192 characters alone exceed the cap of 4096 used below, so the refusal does not depend
  // on how large the rest of the index is.
  document["settings"]["big"] = std::string(8192, 'x');
  auto view = parse_notebook(document);
  ASSERT_TRUE(view);
  // Calls the writer directly because it takes the cap as an argument, which lets a small document
  // reach the limit.
  auto refused = write_notebook_folder(vault.place(), folder_record(vault), *view, /*index_cap=*/4096);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kIndexTooLarge);
  // The document changes an existing note, adds one and alters the settings, so these three checks
  // cover each kind of write. The size has to be judged before the first note file is touched.
  EXPECT_EQ(read_text(folder / ".quorvale/notebook.json"), index_before);
  EXPECT_EQ(note_body_of(read_text(folder / "Notes/Plan--1a2b3c4d.md")), "short plan");
  EXPECT_FALSE(fs::exists(folder / "Notes/New--9c9c9c9c.md"));

  // Nothing was taken as written: a save the limit admits writes every change.
  ASSERT_TRUE(
      write_notebook_folder(vault.place(), folder_record(vault), *view, /*index_cap=*/std::uint64_t{64} * 1024));
  // The same view and folder record are used again. Had the refused save recorded its notes as
  // written, this one would skip them and the old body would still be here.
  EXPECT_EQ(note_body_of(read_text(folder / "Notes/Plan--1a2b3c4d.md")), "changed plan");
  EXPECT_TRUE(fs::exists(folder / "Notes/New--9c9c9c9c.md"));
}
