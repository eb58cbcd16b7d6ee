/*
 * Checks how a vault turns a document into a folder of Markdown note files plus a JSON index, and
 * how it reads them back. Most cases save through the fixture's long-lived vault, then change a
 * note, the index or the folder on disk, and save or load again. The long-lived vault remembers
 * edit ids and digests between saves, so it shows what is skipped or kept aside; a newly opened
 * vault has no such memory and shows what the disk alone yields. Later cases cover sealed
 * settings, locked notebooks, path normalising and file identity.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>

#include "common/utf8_text.hpp"
#include "keystore/local_state_key_store.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

// The first argument becomes the first eight characters of the id, the part that ends up in file
// names: this note's file is "Shopping list--1a2b3c4d.md". The expected paths below are spelled
// out by hand, so changing an id here means changing them too.
const std::string kFirstId = note_id("1a2b3c4d", 1);
const std::string kSecondId = note_id("5e6f7a8b", 2);
const std::string kC = note_id("9c0d1e2f", 3);

// Gives each test its own temporary folder. The members depend on their order: `folder` is built
// from `dir` and `vault` from `folder`, and on the way out the vault is destroyed before the
// folder under it.
class Notebook : public ::testing::Test {
 protected:
  TempFolder dir;
  fs::path folder = dir / "nb";
  // One vault for the whole test, so what it recorded in one save is still there at the next.
  // Tests that need empty caches open another vault on the same folder.
  Vault vault = open_test_vault(folder);

  // Three notes that each take a different route to disk: an ordinary one, one whose title and
  // folder hold characters that file names cannot keep, and one in the trash. The deletion time is
  // in milliseconds, 2024-03-05 09:08:20 UTC, 77 seconds after the creation time in the first
  // note's header.
  Json sample() {
    Json trashed = make_note(kC, "Old idea", "gone\n", "Ideas");
    trashed["deletedAt"] = 1709629700000LL;
    Json favourite = make_note(kSecondId, "Réunion: été/hiver?", "# Titre\n\nTexte é ✓", "Work/2024");
    favourite["favorite"] = true;
    return make_document(Json::array({make_note(kFirstId, "Shopping list", "milk\neggs"), favourite, trashed}));
  }

  // Reads the index straight from disk, past the vault. It needs a save to have happened and the
  // file to be valid JSON, as the parse result is used unchecked.
  Json index() { return *parse_json(read_text(folder / ".quorvale/notebook.json")); }

  // Loads through a second vault so that the answer comes from disk and not from what `vault`
  // remembers. It can do so while `vault` is open because vaults of one process share the notebook
  // lock. A failed load is recorded and gives a null document, so the calling test runs on and its
  // own comparison fails as well.
  Json load_fresh() {
    Vault fresh = open_test_vault(folder);
    auto loaded = load_document(fresh);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded ? *loaded : Json();
  }
};

// Changes the body and the edit id together, because a save decides by the edit id whether a note
// is written; a new body under the old id would leave the note file as it was. The document is
// taken by value, so the caller's copy keeps the earlier state.
Json with_body(Json document, std::size_t index, const std::string& body, const std::string& edit_id) {
  document["notes"][index]["body"] = body;
  document["notes"][index]["editId"] = edit_id;
  return document;
}

}  // namespace

TEST_F(Notebook, SavedDocumentLoadsBackEqualInItsFormat) {
  const Json document = sample();
  ASSERT_TRUE(save_document(vault, document));

  // The body follows the header and one blank line exactly as it is, with no newline added at its
  // end.
  EXPECT_EQ(read_text(folder / "Notes/Shopping list--1a2b3c4d.md"),
            "---\nquorvale-id: " + kFirstId +
                "\nquorvale-title: \"Shopping list\"\nquorvale-folder: \"Notes\"\nfavorite: false\n"
                "created: 2024-03-05T09:07:03.042Z\n---\n\nmilk\neggs");
  // Each of ":", "/" and "?" turns into "-", so the title ends in a dash and the "--" before the
  // id makes three in a row. "Work/2024" becomes the single folder "Work-2024", not one inside
  // another.
  EXPECT_TRUE(fs::exists(folder / "Work-2024/Réunion- été-hiver---5e6f7a8b.md"));
  EXPECT_TRUE(fs::exists(folder / ".quorvale/trash/Old idea--9c0d1e2f.md"));
  // A trashed note's file no longer lies in its own folder, so the header is where the file keeps
  // the folder name.
  EXPECT_NE(read_text(folder / ".quorvale/trash/Old idea--9c0d1e2f.md").find("quorvale-folder: \"Ideas\""),
            std::string::npos);

  const Json stored = index();
  // The index carries the whole notes, bodies included. That is what a load falls back on when a
  // note file is missing.
  EXPECT_EQ(stored["notes"], document["notes"]);
  // Paths in the index are written with backslashes even though the files are opened here with
  // forward slashes.
  EXPECT_EQ(stored["files"][kFirstId], "Notes\\Shopping list--1a2b3c4d.md");
  EXPECT_EQ(stored["files"][kC], ".quorvale\\trash\\Old idea--9c0d1e2f.md");
  const std::string text = read_text(folder / ".quorvale/notebook.json");
  // The 14 characters are the brace, the newline, two spaces of indent, the quoted key, the colon,
  // a space and the bracket. This and the next check fix the layout: indented by two, with no
  // newline at the end.
  EXPECT_EQ(text.substr(0, 14), "{\n  \"notes\": [");
  EXPECT_NE(text.back(), '\n');

  EXPECT_EQ(load_fresh(), document);
}

// Compares file stamps from before and after a save. Unchanged stamps prove that a file was left
// alone, which equal content could not, since a rewrite may put back the same bytes.
TEST_F(Notebook, SavingOneChangedNoteTouchesNoOtherNoteFile) {
  const Json document = sample();
  ASSERT_TRUE(save_document(vault, document));
  const fs::path a = folder / "Notes/Shopping list--1a2b3c4d.md";
  const fs::path b = folder / "Work-2024/Réunion- été-hiver---5e6f7a8b.md";
  const fs::path c = folder / ".quorvale/trash/Old idea--9c0d1e2f.md";
  const FileStamp before_b = stamp_of(b), before_c = stamp_of(c), before_a = stamp_of(a);
  const FileStamp before_index = stamp_of(folder / ".quorvale/notebook.json");

  // Only the first note gets a new edit id; the other two still match what the first save
  // recorded.
  ASSERT_TRUE(save_document(vault, with_body(document, 0, "milk\neggs\nbread", "e2")));
  EXPECT_EQ(stamp_of(b), before_b);
  EXPECT_EQ(stamp_of(c), before_c);
  EXPECT_FALSE(stamp_of(a) == before_a);
  EXPECT_FALSE(stamp_of(folder / ".quorvale/notebook.json") == before_index);

  // A save with every editId as cached writes the index alone; so does the first save
  // after a load.
  Vault reopened = open_test_vault(folder);
  // The load fills the new vault's record of edit ids. Without it the save below would find
  // nothing recorded and write the note files again, as the locking test further down shows.
  ASSERT_TRUE(load_document(reopened));
  // Taken again because the save above rewrote this file; `before_a` is out of date by now.
  const FileStamp now_a = stamp_of(a);
  ASSERT_TRUE(save_document(reopened, with_body(document, 0, "milk\neggs\nbread", "e2")));
  EXPECT_EQ(stamp_of(a), now_a);
  EXPECT_EQ(stamp_of(b), before_b);
}

// Walks one document through several saves on the same vault. The first save records the edit id
// of note 0, and the later steps rely on that to make the note count as unchanged or changed.
TEST_F(Notebook, NotesWithoutEditIdAreNeverWrittenAndChangedOnesMustHaveAValidDate) {
  Json document = make_document(Json::array({make_note(kFirstId, "A", "a"), make_note(kSecondId, "B", "b")}));
  document["notes"][1].erase("editId");
  ASSERT_TRUE(save_document(vault, document));
  EXPECT_FALSE(fs::exists(folder / "Notes/B--5e6f7a8b.md"));

  document["notes"][0]["createdAt"] = "yesterday";  // unchanged: not checked
  ASSERT_TRUE(save_document(vault, document));
  // The bad date has been there since the previous save; the new edit id is what marks the note as
  // changed and brings the check on.
  document["notes"][0]["editId"] = "e2";
  EXPECT_EQ(save_document(vault, document).error(), "Invalid note.");
  // The text date gives way to a number, which leaves the missing folder as the reason for the
  // next refusal.
  document["notes"][0]["createdAt"] = 1;
  document["notes"][0].erase("folder");
  EXPECT_EQ(save_document(vault, document).error(), "Invalid note.");
  // A note that would not be written needs its folder all the same.
  document["notes"][0]["folder"] = "Notes";
  document["notes"][1]["folder"] = nullptr;
  EXPECT_EQ(save_document(vault, document).error(), "Invalid note.");
}

// A note's path follows from its title, folder and deletion state, so changing one of these moves
// its file. Here one note is renamed and another goes to the trash in the same save.
TEST_F(Notebook, MovedNotesLoseTheirOldFileOnlyAfterTheIndex) {
  Json document = sample();
  ASSERT_TRUE(save_document(vault, document));
  document["notes"][0]["title"] = "Shopping list B";
  document["notes"][0]["editId"] = "e2";
  // Any time that is not null puts a note in the trash; its size does not matter here.
  document["notes"][1]["deletedAt"] = 1;
  document["notes"][1]["editId"] = "e2";
  ASSERT_TRUE(save_document(vault, document));
  EXPECT_FALSE(fs::exists(folder / "Notes/Shopping list--1a2b3c4d.md"));
  EXPECT_TRUE(fs::exists(folder / "Notes/Shopping list B--1a2b3c4d.md"));
  EXPECT_FALSE(fs::exists(folder / "Work-2024/Réunion- été-hiver---5e6f7a8b.md"));
  // The header holds the folder as the user wrote it, with the slash that the directory name
  // "Work-2024" has lost.
  EXPECT_NE(read_text(folder / ".quorvale/trash/Réunion- été-hiver---5e6f7a8b.md").find("\"Work/2024\""),
            std::string::npos);
  EXPECT_EQ(index()["files"][kFirstId], "Notes\\Shopping list B--1a2b3c4d.md");

  // An old file already gone is no error; notes leaving the document keep their files.
  fs::remove(folder / "Notes/Shopping list B--1a2b3c4d.md");
  document["notes"][0]["title"] = "C";
  document["notes"][0]["editId"] = "e3";
  ASSERT_TRUE(save_document(vault, document));
  ASSERT_TRUE(save_document(vault, make_document(Json::array())));
  EXPECT_TRUE(fs::exists(folder / "Notes/C--1a2b3c4d.md"));
  // The entry outlives the note: the notes array is empty now, but the index still says which file
  // belonged to that id.
  EXPECT_EQ(index()["files"][kFirstId], "Notes\\C--1a2b3c4d.md");
}

TEST_F(Notebook, AFolderAllItsNotesLeftGoesOnlyWhenEmptyAndNeverInsideTheProgramFolder) {
  Json document =
      make_document(Json::array({make_note(kFirstId, "A", "a", "Walk"), make_note(kSecondId, "B", "b", "Walk"),
                                 make_note(kC, "C", "c", "Ideas")}));
  ASSERT_TRUE(save_document(vault, document));
  // A file the program did not make. It keeps "Ideas" from being empty once its one note has gone
  // to the trash, so the directory must stay.
  write_text(folder / "Ideas/kept by the user.txt", "mine");
  // "Walk" renamed (both its notes move), "Ideas" emptied into the trash.
  for (auto& note : document["notes"]) note["editId"] = "e2";
  document["notes"][0]["folder"] = "Walk Renamed";
  document["notes"][1]["folder"] = "Walk Renamed";
  // The note keeps "Ideas" as its folder while it is in the trash, which is where the second half
  // of the test expects it back.
  document["notes"][2]["deletedAt"] = 1;
  ASSERT_TRUE(save_document(vault, document));
  EXPECT_FALSE(fs::exists(folder / "Walk"));
  EXPECT_TRUE(fs::exists(folder / "Walk Renamed/A--1a2b3c4d.md"));
  EXPECT_TRUE(fs::exists(folder / "Walk Renamed/B--5e6f7a8b.md"));
  EXPECT_EQ(read_text(folder / "Ideas/kept by the user.txt"), "mine");

  // Out of the trash and the renamed folder: the trash folder stays, though empty.
  for (auto& note : document["notes"]) note["editId"] = "e3";
  document["notes"][0]["folder"] = "Walk";
  document["notes"][1]["folder"] = "Walk";
  // Null takes the note out of the trash, and its file returns to the folder still named in the
  // note.
  document["notes"][2]["deletedAt"] = nullptr;
  ASSERT_TRUE(save_document(vault, document));
  EXPECT_FALSE(fs::exists(folder / "Walk Renamed"));
  EXPECT_TRUE(fs::exists(folder / "Walk/A--1a2b3c4d.md"));
  EXPECT_TRUE(fs::exists(folder / "Ideas/C--9c0d1e2f.md"));
  EXPECT_TRUE(fs::is_directory(folder / ".quorvale/trash"));
  EXPECT_TRUE(fs::is_empty(folder / ".quorvale/trash"));
  // Every move above deletes an old file, so the count makes sure that no note was lost on the
  // way.
  EXPECT_EQ(load_fresh()["notes"].size(), 3u);
}

TEST_F(Notebook, NoteFileEditedOutsideIsTakenInAtLoad) {
  ASSERT_TRUE(save_document(vault, sample()));
  const fs::path a = folder / "Notes/Shopping list--1a2b3c4d.md";
  // The header stays in place and only the end of the body grows, so the title is still read as
  // before.
  write_text(a, read_text(a) + "\nbutter");
  // The whole file is replaced by text without a header, and all of it becomes the body. The byte
  // FF cannot occur in UTF-8 and comes back as U+FFFD, the bytes EF BF BD checked below.
  write_text(folder / "Work-2024/Réunion- été-hiver---5e6f7a8b.md", "bare body \xFF!");
  fs::remove(folder / ".quorvale/trash/Old idea--9c0d1e2f.md");

  // Read before the load and in the same unit as `updatedAt`, so a note stamped during the load
  // cannot have a smaller value.
  const auto before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const Json loaded = load_fresh();
  const Json& a_note = loaded["notes"][0];
  EXPECT_EQ(a_note["body"], "milk\neggs\nbutter");
  // The edit id is made during the load and cannot be predicted, so its length is checked instead.
  EXPECT_EQ(a_note["editId"].get<std::string>().size(), 36u);
  EXPECT_GE(a_note["updatedAt"].get<std::int64_t>(), before);
  EXPECT_EQ(a_note["title"], "Shopping list");
  EXPECT_EQ(loaded["notes"][1]["body"], "bare body \xEF\xBF\xBD!");
  EXPECT_EQ(loaded["notes"][2], sample()["notes"][2]);  // missing file: index body
}

TEST_F(Notebook, OverwritingAFileChangedOutsideKeepsACopy) {
  Json document = sample();
  ASSERT_TRUE(save_document(vault, document));
  const fs::path a = folder / "Notes/Shopping list--1a2b3c4d.md";
  // The file no longer holds what the vault wrote there, and the vault has not loaded since. The
  // next save has to find this out by itself before it overwrites the text.
  write_text(a, "typed in another editor");
  ASSERT_TRUE(save_document(vault, with_body(document, 0, "from the program", "e2")));
  const auto recovered = list_tree(folder / ".quorvale/recovered");
  // Has to stop the test on failure, because the next line dereferences the first element of the
  // set.
  ASSERT_EQ(recovered.size(), 1u);
  const std::string name = *recovered.begin();
  // The name is built from the title, a 36-character part and the extension: "Shopping list-" is
  // 14 characters and ".md" is 3, 53 in all.
  EXPECT_TRUE(name.starts_with("Shopping list-") && name.ends_with(".md") && name.size() == 14 + 36 + 3) << name;
  EXPECT_EQ(read_text(folder / ".quorvale/recovered" / name), "typed in another editor");
  EXPECT_TRUE(read_text(a).ends_with("from the program"));
}

TEST_F(Notebook, AFileAtTheNewNameThatIsNotTheNotesIsKept) {
  Json document = sample();
  ASSERT_TRUE(save_document(vault, document));
  // This is the very path the note is about to move to, made of its coming title and the first
  // eight characters of its id. The vault has no record of a file there.
  write_text(folder / "Notes/Renamed--1a2b3c4d.md", "the user's own file");
  document["notes"][0]["title"] = "Renamed";
  document["notes"][0]["editId"] = "e2";
  ASSERT_TRUE(save_document(vault, document));
  const auto recovered = list_tree(folder / ".quorvale/recovered");
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_EQ(read_text(folder / ".quorvale/recovered" / *recovered.begin()), "the user's own file");
}

TEST_F(Notebook, NotesThatWouldShareAFileKeepBothBodies) {
  // Same title and the same first eight id characters; and one id used twice.
  const std::string twin = note_id("1a2b3c4d", 99);
  // The two "Plan" notes would both be called "Plan--1a2b3c4d.md". The two "Dup" notes are harder:
  // the index maps files by id, so one entry has to do for both, and yet neither body may be lost.
  Json document = make_document(
      Json::array({make_note(kFirstId, "Plan", "first"), make_note(twin, "Plan", "second"),
                   make_note(kSecondId, "Dup", "one"), make_note(kSecondId, "Dup", "two", "Notes", "e9")}));
  ASSERT_TRUE(save_document(vault, document));
  const Json stored = index();
  EXPECT_NE(stored["files"][kFirstId], stored["files"][twin]);
  // Arrays compare element by element, so this also holds the order of the notes and which body
  // belongs to which twin.
  EXPECT_EQ(load_fresh()["notes"], document["notes"]);

  // Edits of both twins go to their own files.
  document = with_body(with_body(document, 0, "first!", "e2"), 1, "second!", "e2");
  ASSERT_TRUE(save_document(vault, document));
  EXPECT_EQ(load_fresh()["notes"], document["notes"]);
}

// Common Linux file systems allow 255 bytes in one name. The title has 120 characters of 3 bytes,
// 360 in all, so it cannot be used whole as a file name although its character count looks
// harmless.
TEST_F(Notebook, LongNonLatinTitleSaves) {
  std::string title;
  for (int i = 0; i < 120; ++i) title += "\xE6\x97\xA5";  // 360 bytes
  std::string folder_name;
  for (int i = 0; i < 100; ++i) folder_name += "\xD0\x96";
  // Two characters of 4 bytes each bring the folder name to 102 characters and 100 * 2 + 2 * 4 =
  // 208 bytes.
  folder_name += "\xF0\x9F\x98\x80\xF0\x9F\x98\x80";
  Json document = make_document(Json::array({make_note(kFirstId, title, "body", folder_name)}));
  ASSERT_TRUE(save_document(vault, document));
  // However the file name was shortened, the title and folder must come back in full.
  EXPECT_EQ(load_fresh()["notes"], document["notes"]);
  // The path is looked up in the index because the test cannot spell out the shortened name. The
  // helper turns the backslash entry into a path that can be joined to the folder.
  write_text(folder / *notebook_relative_path(index()["files"][kFirstId].get<std::string>()), "outside");
  ASSERT_TRUE(save_document(vault, with_body(document, 0, "changed", "e2")));  // recovered copy name fits too
  EXPECT_EQ(list_tree(folder / ".quorvale/recovered").size(), 1u);
}

TEST_F(Notebook, RewrittenNoteFileKeepsItsPermissions) {
  Json document = sample();
  ASSERT_TRUE(save_document(vault, document));
  const fs::path a = folder / "Notes/Shopping list--1a2b3c4d.md";
  // Narrowed after the first save, so the mode to be kept is one the user set. A rewrite that puts
  // a new file in place of the old one has to carry the mode over, or a private note becomes
  // readable to others.
  ASSERT_EQ(::chmod(a.c_str(), 0600), 0);
  ASSERT_TRUE(save_document(vault, with_body(document, 0, "private", "e2")));
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  // The mask drops the file type bits: a regular file with these permissions has the mode 0100600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Notebook, PathsNeverLeaveTheNotebookFolder) {
  TempFolder outside;
  // Leaves a good index on disk. The rows below then differ from it in a single file entry.
  ASSERT_TRUE(save_document(vault, sample()));

  // An index entry climbing out, or reaching out through a link, is refused at load.
  Json stored = index();
  fs::create_directory_symlink(outside.path(), folder / "escape");
  fs::create_directories(folder / "Deep");
  fs::create_directory_symlink(outside.path(), folder / "Deep/escape");
  // The target exists, so a refusal cannot be put down to a missing file.
  write_text(outside / "x.md", "secret");
  fs::create_symlink(outside / "x.md", folder / "leak.md");
  // The sentence names the link the user has to fix: the folder on the way, or the file.
  const std::pair<Json, std::string> refused[] = {
      {Json("escape\\x.md"),
       "The folder \"escape\" of the note file \"escape/x.md\" is a link that leads outside the notebook folder, "
       "so the notebook was not opened. Nothing was changed."},
      {Json("Deep\\escape\\x.md"),
       "The folder \"Deep/escape\" of the note file \"Deep/escape/x.md\" is a link that leads outside the notebook "
       "folder, so the notebook was not opened. Nothing was changed."},
      {Json("leak.md"),
       "The note file \"leak.md\" is a link that leads outside the notebook folder, so the notebook was not "
       "opened. Nothing was changed."},
      {Json("..\\x.md"), "Invalid notebook path."},
      {Json("/etc/passwd"), "Invalid notebook path."},
  };
  // Each row overwrites the same entry and is read by a new vault, so no row sees traces of the
  // one before.
  for (const auto& [entry, error] : refused) {
    stored["files"][kFirstId] = entry;
    write_text(folder / ".quorvale/notebook.json", compact_json(stored));
    Vault fresh = open_test_vault(folder);
    auto loaded = load_document(fresh);
    ASSERT_FALSE(loaded) << entry;
    EXPECT_EQ(loaded.error(), error);
  }

  // A note folder that is a link leading out is never written through.
  fs::create_directory_symlink(outside.path(), folder / "Linked");
  Json document = sample();
  // "Linked" has no character that needs replacing, so the note's directory name is exactly the
  // name of the link.
  document["notes"][0]["folder"] = "Linked";
  document["notes"][0]["editId"] = "e2";
  Vault writer = open_test_vault(folder);
  EXPECT_EQ(save_document(writer, document).error(), "Invalid notebook path.");
  // A note written through the link would show up in this listing beside the one file put there by
  // the test.
  EXPECT_EQ(list_tree(outside.path()), (std::set<std::string>{"x.md"}));

  // Neither is ".quorvale" itself.
  fs::remove_all(folder / ".quorvale");
  fs::create_directory_symlink(outside.path(), folder / ".quorvale");
  Vault again = open_test_vault(folder);
  EXPECT_EQ(save_document(again, sample()).error(), "Invalid notebook path.");
  EXPECT_EQ(list_tree(outside.path()), (std::set<std::string>{"x.md"}));
}

TEST_F(Notebook, OnlyRegularFilesAreRead) {
  ASSERT_TRUE(save_document(vault, sample()));
  const fs::path a = folder / "Notes/Shopping list--1a2b3c4d.md";
  fs::remove(a);
  // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
  // here. Code that opens the path without guarding against this would hang the test instead of
  // failing it.
  ASSERT_EQ(::mkfifo(a.c_str(), 0600), 0);
  Vault fresh = open_test_vault(folder);
  EXPECT_EQ(load_document(fresh).error(),
            "The notebook file \"Notes/Shopping list--1a2b3c4d.md\" is not a regular file.");
  // A save that must check that file refuses too, without blocking.
  Json document = with_body(sample(), 0, "x", "e2");
  // The new edit id makes the note due for writing, so the save has to look at what now lies at
  // its path.
  EXPECT_FALSE(save_document(vault, document));
  fs::remove(a);

  fs::remove(folder / ".quorvale/notebook.json");
  ASSERT_EQ(::mkfifo((folder / ".quorvale/notebook.json").c_str(), 0600), 0);
  Vault third = open_test_vault(folder);
  EXPECT_EQ(load_document(third).error(), "The notebook file \".quorvale/notebook.json\" is not a regular file.");
}

// Sync settings hold a token, so the index may keep them only in sealed form: the setting itself
// is null and the sealed text sits beside the settings under its own key. A load puts the two
// together again.
TEST_F(Notebook, SyncSettingsAreSealedInTheIndex) {
  const Json connection = {{"endpoint", "https://sync.example"}, {"token", "t0ken-secret"}};
  Json settings = {{"theme", "dark"}, {"sync", connection}, {"disconnectedSync", nullptr}};
  const Json document = make_document(Json::array({make_note(kFirstId, "A", "a")}), settings);
  ASSERT_TRUE(save_document(vault, document));
  const Json stored = index();
  EXPECT_TRUE(stored["settings"]["sync"].is_null());
  EXPECT_TRUE(stored["syncProtected"].is_string());
  // A setting that is null has nothing to seal and leaves no key behind.
  EXPECT_FALSE(stored.contains("disconnectedSyncProtected"));
  // Searches the raw text, since the token could also have leaked into a part of the index that
  // the checks above do not look at.
  EXPECT_EQ(read_text(folder / ".quorvale/notebook.json").find("t0ken-secret"), std::string::npos);
  EXPECT_EQ(load_fresh()["settings"], settings);

  // A seal that fails writes no index.
  auto* keys = static_cast<FakeKeyStore*>(vault.key_store.get());
  keys->fail_next = true;
  const std::string before = read_text(folder / ".quorvale/notebook.json");
  // The document is the same as in the first save, with no note due for writing, and the save
  // still fails: the settings are sealed anew when the index is written.
  EXPECT_EQ(save_document(vault, document).error(), "sealing failed");
  EXPECT_EQ(read_text(folder / ".quorvale/notebook.json"), before);
}

TEST_F(Notebook, SyncSettingsWithTheRealKeyStore) {
  keystore::LocalStateKeyStore keys(dir / "data/Local State",
                                    data_protection::DataProtection(dir / "state/data-protection.key"));
  // Writer and reader each get their own copy of the key store over the same two paths, so the
  // reader must open what another instance sealed.
  Vault sealed_vault = *open_vault(folder, std::make_unique<keystore::LocalStateKeyStore>(keys));
  // Both settings have a value here, which also covers the second sealed key that the test above
  // leaves out.
  const Json settings = {{"sync", {{"token", "t0ken-secret"}}}, {"disconnectedSync", {{"token", "older"}}}};
  ASSERT_TRUE(save_document(sealed_vault, make_document(Json::array(), settings)));
  const std::string text = read_text(folder / ".quorvale/notebook.json");
  EXPECT_EQ(text.find("t0ken-secret"), std::string::npos);
  EXPECT_EQ(text.find("older"), std::string::npos);
  Vault reader = *open_vault(folder, std::make_unique<keystore::LocalStateKeyStore>(keys));
  EXPECT_EQ((*load_document(reader))["settings"], settings);
}

// Damages a good index in one place per row and loads it. A refused index must give the exact
// message and leave the vault's record empty.
TEST_F(Notebook, IndexReadingTable) {
  ASSERT_TRUE(save_document(vault, sample()));
  const Json good = index();
  struct Row {
    const char* name;
    std::function<void(Json&)> change;
    const char* error;  // nullptr: loads
  };
  // For file entries and sealed settings, null, an empty string and 0 count as no value, and the
  // notebook loads. Other values of the wrong type, such as 5, true or 42, are refused. The
  // `settings` value gets no such leniency: there 0 is an error.
  const Row rows[] = {
      {"notes not an array", [](Json& i) { i["notes"] = Json::object(); }, "The notebook index is invalid."},
      {"settings 0", [](Json& i) { i["settings"] = 0; }, "The notebook index is invalid."},
      {"files an array", [](Json& i) { i["files"] = Json::array(); }, nullptr},
      {"entry null", [](Json& i) { i["files"][kFirstId] = nullptr; }, nullptr},
      {"entry empty", [](Json& i) { i["files"][kFirstId] = ""; }, nullptr},
      {"entry 0", [](Json& i) { i["files"][kFirstId] = 0; }, nullptr},
      {"entry a number", [](Json& i) { i["files"][kFirstId] = 5; }, "Invalid notebook path."},
      {"entry true", [](Json& i) { i["files"][kFirstId] = true; }, "Invalid notebook path."},
      {"entry an object", [](Json& i) { i["files"][kFirstId] = Json::object(); }, "Invalid notebook path."},
      {"sealed 0", [](Json& i) { i["syncProtected"] = 0; }, nullptr},
      {"sealed empty", [](Json& i) { i["syncProtected"] = ""; }, nullptr},
      {"sealed 42", [](Json& i) { i["syncProtected"] = 42; }, "The notebook index is invalid."},
      // The notes load; the setting the key store cannot open comes back null with a notice.
      {"sealed not openable", [](Json& i) { i["disconnectedSyncProtected"] = "x"; }, nullptr},
      {"sealed beside array settings",
       [](Json& i) {
         // An opened setting is put back under its name, and an array has no names to put it
         // under.
         i["settings"] = Json::array({1});
         i["syncProtected"] = "sealed:e30=";
       },
       "The notebook index is invalid."},
  };
  for (const Row& row : rows) {
    // A new copy for each row, so the changes do not add up.
    Json changed = good;
    row.change(changed);
    write_text(folder / ".quorvale/notebook.json", compact_json(changed));
    Vault fresh = open_test_vault(folder);
    auto loaded = load_document(fresh);
    if (row.error) {
      ASSERT_FALSE(loaded) << row.name;
      EXPECT_EQ(loaded.error(), row.error) << row.name;
      // A refused load leaves nothing recorded, so no later save can take a note for unchanged on
      // the strength of an index that was turned down.
      EXPECT_TRUE(folder_record(fresh).edit_ids.empty() && folder_record(fresh).digests.empty()) << row.name;
    } else {
      ASSERT_TRUE(loaded) << row.name << ": " << loaded.error();
      // Two keys are the notes and the settings; the third is the notices, present when something
      // could not be opened.
      EXPECT_EQ(loaded->size(), loaded->contains("notices") ? 3u : 2u);
    }
  }
  // The text breaks off after 11 characters, and the message below points at the last of them, the
  // open bracket.
  write_text(folder / ".quorvale/notebook.json", "{\"notes\": [");
  Vault broken = open_test_vault(folder);
  auto loaded = load_document(broken);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(
      loaded.error(),
      "The notebook index \".quorvale/notebook.json\" is damaged (at line 1 column 11) and cannot be read, so the "
      "notebook was not opened. Nothing was changed.");
}

TEST_F(Notebook, FolderWithoutIndexLoadsAsNullOnlyWhenItHoldsNoNoteFile) {
  // Nothing has been saved yet, so there is no index and no note file: null means a new notebook,
  // not an error.
  EXPECT_EQ(*load_document(vault), Json(nullptr));
  ASSERT_TRUE(save_document(vault, sample()));
  // The index lost: the note files in the folder come back as the notes they hold.
  fs::remove(folder / ".quorvale/notebook.json");
  auto loaded = load_document(vault);
  ASSERT_TRUE(loaded) << loaded.error();
  const Json& notes = (*loaded)["notes"];
  // Two of the three notes: the one whose file lies in the trash is not brought back.
  ASSERT_EQ(notes.size(), 2u);
  // Sets, because the order of the notes went with the index. The fields compared are those a note
  // file holds itself: id, title and folder in the header, and the body.
  std::set<std::tuple<std::string, std::string, std::string, std::string>> found, saved;
  for (const Json& note : notes) found.emplace(note["id"], note["title"], note["folder"], note["body"]);
  const Json document = sample();
  for (const Json& note : document["notes"]) {
    if (note["deletedAt"].is_null()) saved.emplace(note["id"], note["title"], note["folder"], note["body"]);
  }
  EXPECT_EQ(found, saved);
  // The rebuilt notes are recorded like loaded ones, one digest for each file taken in.
  EXPECT_EQ(folder_record(vault).digests.size(), 2u);
}

TEST_F(Notebook, EncryptedFolderIsRefusedUntilUnlocked) {
  // The presence of this file is enough to make the notebook count as encrypted; "{}" holds
  // nothing to unlock with.
  write_text(folder / ".quorvale/protected.json", "{}");
  EXPECT_EQ(load_document(vault).error(), "VAULT_LOCKED");
  EXPECT_EQ(save_document(vault, sample()).error(), "Unlock your notebook before saving.");
  // Settings of 0 make the document invalid, and that is reported even though the notebook is
  // locked: the form of the document is checked before the lock.
  EXPECT_EQ(save_document(vault, make_document(Json::array(), 0)).error(), "Invalid notebook.");
  fs::remove(folder / ".quorvale/protected.json");
  // The same vault stays locked after the file is gone. It remembers having seen an encrypted
  // notebook, so deleting the file does not turn it into a plain one.
  EXPECT_EQ(load_document(vault).error(), "VAULT_LOCKED");
  auto status = vault_security_status(vault);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (SecurityStatus{.enabled = true, .locked = true, .cleanup_pending = false, .archived_files = 0}));
}

TEST_F(Notebook, PlainStatusAndLocking) {
  // Asked before any save, when the notebook has neither index nor notes.
  auto status = vault_security_status(vault);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status,
            (SecurityStatus{.enabled = false, .locked = false, .cleanup_pending = false, .archived_files = 0}));

  Json document = sample();
  ASSERT_TRUE(save_document(vault, document));
  // A notebook without encryption has nothing to lock, but the call still empties what the vault
  // remembers about its files.
  lock_vault(vault);
  const FolderRecord& record = folder_record(vault);
  EXPECT_TRUE(record.edit_ids.empty() && record.digests.empty() && record.files.empty());
  // With empty caches every note is written again, into the same files.
  const fs::path a = folder / "Notes/Shopping list--1a2b3c4d.md";
  const FileStamp before = stamp_of(a);
  ASSERT_TRUE(save_document(vault, document));
  EXPECT_FALSE(stamp_of(a) == before);
  // The files hold exactly what is about to be written, so overwriting them without a record must
  // not count as an outside change and leave copies.
  EXPECT_EQ(list_tree(folder / ".quorvale").count("recovered"), 0u);
  EXPECT_EQ(load_fresh(), document);
}

TEST_F(Notebook, OpeningMakesTheFolderAbsolute) {
  auto opened = open_vault("relative/./nb/../nb", std::make_unique<FakeKeyStore>());
  ASSERT_TRUE(opened);
  // The "." is dropped and "nb/.." cancels out, which leaves "relative/nb" under the current
  // directory. The test never creates that folder, so opening does not depend on it.
  EXPECT_EQ(opened->folder, fs::current_path() / "relative/nb");
  EXPECT_FALSE(open_vault("", std::make_unique<FakeKeyStore>()));
}

TEST(NotebookFolder, SameFileComparesIdentityNotNames) {
  TempFolder dir;
  write_text(dir / "a.md", "x");
  // Two names for one file, which is what a file system that ignores case makes of "a.md" and
  // "A.md". It takes a case-sensitive file system to create both.
  fs::create_hard_link(dir / "a.md", dir / "A.md");
  // The same content as "a.md" in a file of its own, so comparing bytes would give the wrong
  // answer.
  write_text(dir / "b.md", "x");
  auto folder = NotebookFolder::open_existing(dir.path());
  // Two checks in one: that opening did not fail, and that it found a folder, since the result can
  // succeed and still hold none.
  ASSERT_TRUE(folder && *folder);
  EXPECT_TRUE((*folder)->same_file("a.md", "A.md"));
  EXPECT_FALSE((*folder)->same_file("a.md", "b.md"));
  // A missing file is simply not the same file; it does not count as an error.
  EXPECT_FALSE((*folder)->same_file("a.md", "missing.md"));
}
