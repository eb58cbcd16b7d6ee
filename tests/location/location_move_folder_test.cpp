// Choosing the notebook's new folder, taking inventories and moving the folder through
// a verified copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "crypto/sha256.hpp"
#include "location/move_staging.hpp"
#include "location/notebook_inventory.hpp"
#include "location/notebook_move.hpp"
#include "os/file_ops.hpp"
#include "support/temp_folder.hpp"

using namespace vellumry;
using namespace vellumry::location;
using test_support::list_tree;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;
namespace fs = std::filesystem;

namespace {

// Ends in a UUID and ".tmp", the form of name the inventory passes over. The file is in the source
// but in no expected copy.
constexpr const char* kTempName = "Plan.md.1b9d6bcd-bbfd-4b2d-9b5d-ab8dfbbd4bed.tmp";

// Puts either outcome into one string for the table: an accepted folder reads "-> /path", a
// refusal is the bare error text.
std::string chosen(const fs::path& current, const fs::path& picked) {
  auto target = choose_notebook_folder(current, picked);
  return target ? "-> " + target->string() : target.error();
}

// A small notebook: notes in folders, the index, an empty folder and a temporary file.
void fill_notebook(const fs::path& notebook) {
  write_text(notebook / "Work/Plan.md", "plan");
  write_text(notebook / "Work/Deep/Idea.md", "idea");
  write_text(notebook / ".quorvale/notebook.json", "{\"notes\":[]}");
  write_text(notebook / "attachment.bin", std::string(200000, '\x07'));
  write_text(notebook / "Work" / kTempName, "half");
  fs::create_directories(notebook / "Empty/Inner");
  ::chmod((notebook / "Work/Plan.md").c_str(), 0600);
}

std::set<std::string> tree_without_temp(const fs::path& folder) {
  auto names = list_tree(folder);
  names.erase(std::string("Work/") + kTempName);
  return names;
}

// Only the source exists when a test begins. The parents of target and location are missing, so a
// test can see whether a refused move created anything.
struct Move : ::testing::Test {
  TempFolder dir;
  fs::path source = dir / "Docs/Notes";
  fs::path target = dir / "Elsewhere/Notebook";
  fs::path location = dir / "data/notebook-location.json";
  void SetUp() override { fill_notebook(source); }
  // The marker is searched for anywhere in the name because the target's name precedes it, as in
  // ".Notebook.vellumry-move-test". The iterator throws if the parent folder is missing, so call
  // this only after a move or the test has created it.
  std::vector<std::string> staging_left() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
      if (entry.path().filename().string().find(".vellumry-move-") != std::string::npos) {
        names.push_back(entry.path().filename());
      }
    }
    return names;
  }
};

}  // namespace

// An empty or missing folder is taken as it is. A folder with contents, even one hidden file,
// yields its subfolder "Zorth Notes", which may exist if it is empty.
TEST(ChooseNotebookFolder, RefusalsAndTargets) {
  TempFolder dir;
  const fs::path current = dir / "Docs/Zorth Notes";
  write_text(current / "a.md", "a");
  const fs::path nested = dir / "A/Zorth Notes/inner";
  write_text(nested / "a.md", "a");
  fs::create_directories(dir / "Empty");
  write_text(dir / "Hidden/.hidden", "");
  write_text(dir / "Full/Zorth Notes/x", "");
  fs::create_directories(dir / "Ready/Zorth Notes");
  write_text(dir / "Ready/other.txt", "");
  // The byte 0xFF never occurs in UTF-8. The file system accepts the name, but the JSON location
  // file could not hold it as text.
  fs::create_directories(dir / "Bad\xff");

  // Docs counts as the current folder because its subfolder "Zorth Notes" is the notebook itself.
  // The rows with a trailing slash and ".." show that paths are normalised before they are
  // compared.
  const std::pair<fs::path, std::string> cases[] = {
      {"relative/folder", "Choose a folder for your notebook."},
      {current, "Your notebook is already in this folder."},
      {current.string() + "/", "Your notebook is already in this folder."},
      {dir / "Docs/Zorth Notes/../Zorth Notes", "Your notebook is already in this folder."},
      {dir / "Docs", "Your notebook is already in this folder."},
      {current / "sub", "Choose a folder outside your current notebook."},
      {dir / "Empty", "-> " + (dir / "Empty").string()},
      {dir / "Missing/New", "-> " + (dir / "Missing/New").string()},
      {dir / "Hidden", "-> " + (dir / "Hidden/Zorth Notes").string()},
      {dir / "Ready", "-> " + (dir / "Ready/Zorth Notes").string()},
      {dir / "Full", (dir / "Full/Zorth Notes").string() + " already contains files. Choose an empty folder."},
      {dir / "Bad\xff", "This folder's path is not valid text, so it cannot be remembered. Choose another folder."},
  };
  for (const auto& [picked, expected] : cases) EXPECT_EQ(chosen(current, picked), expected) << picked;
  // A has contents, so the target becomes A/Zorth Notes, which holds the notebook "inner". The
  // subfolder's name is therefore fixed and not taken from the current folder.
  EXPECT_EQ(chosen(nested, dir / "A"), "Choose a folder that does not contain your current notebook.");
  // The root holds the current notebook as well, yet is accepted, because containment is judged on
  // the target /Zorth Notes.
  EXPECT_EQ(chosen(current, "/"), "-> /Zorth Notes");
}

TEST(NotebookInventory, ListsFoldersBeforeContentsAndDigestsFilesButTemporaries) {
  TempFolder dir;
  fill_notebook(dir / "N");
  auto inventory = inventory_notebook_tree(dir / "N");
  ASSERT_TRUE(inventory) << inventory.error();
  EXPECT_EQ(inventory->files, (std::map<std::string, std::string>{
                                  {".quorvale/notebook.json", crypto::sha256_hex("{\"notes\":[]}")},
                                  {"Work/Deep/Idea.md", crypto::sha256_hex("idea")},
                                  {"Work/Plan.md", crypto::sha256_hex("plan")},
                                  {"attachment.bin", crypto::sha256_hex(std::string(200000, '\x07'))},
                              }));
  // Gives the list's size for a folder that is absent. With five folders that is 5, so a position
  // below 5 proves that .quorvale is listed.
  auto at = [&](const fs::path& folder) {
    return std::find(inventory->folders.begin(), inventory->folders.end(), folder) - inventory->folders.begin();
  };
  EXPECT_EQ(inventory->folders.size(), 5u);
  EXPECT_LT(at("Work"), at("Work/Deep"));
  EXPECT_LT(at("Empty"), at("Empty/Inner"));
  EXPECT_LT(at(".quorvale"), 5);
}

TEST(NotebookInventory, LinksAndSpecialFilesStopTheWalk) {
  TempFolder dir;
  write_text(dir / "outside/x.md", "x");
  write_text(dir / "A/Work/a.md", "a");
  fs::create_directory_symlink(dir / "outside", dir / "A/Work/Linked");
  EXPECT_EQ(inventory_notebook_tree(dir / "A").error(), "Move linked files out of your notebook first: Work/Linked");
  write_text(dir / "B/a.md", "a");
  // This link leads to a note in the same notebook and is still refused: being a link decides, not
  // where it points.
  fs::create_symlink("a.md", dir / "B/alias.md");
  EXPECT_EQ(inventory_notebook_tree(dir / "B").error(), "Move linked files out of your notebook first: alias.md");
  fs::create_directories(dir / "C/Sub");
  // Opening a FIFO for reading normally waits for a writer. None exists here, so a walk that read
  // it like a file would hang.
  ASSERT_EQ(::mkfifo((dir / "C/Sub/pipe").c_str(), 0600), 0);
  EXPECT_EQ(inventory_notebook_tree(dir / "C").error(),
            "Move pipes, sockets and device files out of your notebook first: Sub/pipe");
}

TEST(NotebookInventory, FolderStates) {
  TempFolder dir;
  fs::create_directories(dir / "empty");
  write_text(dir / "hidden/.x", "");
  write_text(dir / "file", "");
  EXPECT_EQ(*folder_state(dir / "missing"), FolderState::Missing);
  EXPECT_EQ(*folder_state(dir / "empty"), FolderState::Empty);
  EXPECT_EQ(*folder_state(dir / "hidden"), FolderState::NotEmpty);
  EXPECT_EQ(folder_state(dir / "file").error(), "Not a directory (os error 20)");
}

TEST_F(Move, CopiesEverythingVerifiedAndLeavesTheOldFolderAsItWas) {
  const auto before = list_tree(source);
  const auto plan_stamp = test_support::read_text(source / "Work/Plan.md");
  auto moved = move_notebook(source, target, location);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->root, target);
  // fill_notebook writes five files; the temporary one is neither copied nor counted.
  EXPECT_EQ(moved->files, 4u);
  EXPECT_EQ(list_tree(target), tree_without_temp(source));
  EXPECT_EQ(read_text(target / "attachment.bin"), read_text(source / "attachment.bin"));
  // The file had mode 0600 in the source, so the copy must carry permissions over instead of using
  // the process's defaults.
  EXPECT_EQ(fs::status(target / "Work/Plan.md").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(list_tree(source), before);
  EXPECT_EQ(read_text(source / "Work/Plan.md"), plan_stamp);
  EXPECT_EQ(read_text(location), "{\n  \"root\": \"" + target.string() + "\",\n  \"version\": 1\n}");
  EXPECT_TRUE(staging_left().empty());
}

TEST_F(Move, MissingSourceMovesAsEmptyAndAnEmptyTargetIsReplaced) {
  fs::create_directories(target);
  // Nowhere is never created. A missing source counts as a notebook without files, so the move
  // succeeds with an empty target.
  auto moved = move_notebook(dir / "Nowhere", target, location);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->files, 0u);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_TRUE(fs::is_empty(target));

  fs::remove_all(target);
  fs::create_directories(target);
  ASSERT_TRUE(move_notebook(source, target, location));
  EXPECT_TRUE(fs::exists(target / "Work/Plan.md"));
}

TEST_F(Move, RefusalsBeforeAnythingIsCreated) {
  EXPECT_EQ(move_notebook(source, "/", location).error(), "Notebook folders must be absolute paths.");
  EXPECT_EQ(move_notebook("relative", target, location).error(), "Notebook folders must be absolute paths.");
  EXPECT_EQ(move_notebook(source, "relative", location).error(), "Notebook folders must be absolute paths.");
  // Elsewhere does not exist yet, so the link dangles. It is refused all the same, and before the
  // target's parent is created.
  fs::create_directory_symlink(dir / "Elsewhere", source / "Work/Deep/Out");
  EXPECT_EQ(move_notebook(source, target, location).error(),
            "Move linked files out of your notebook first: Work/Deep/Out");
  EXPECT_FALSE(fs::exists(target.parent_path()));
  EXPECT_FALSE(fs::exists(location));
}

TEST_F(Move, FailuresAfterStagingRemoveItAndLeaveTargetAndLocationAlone) {
  {
    // The second write fails with ENOSPC, which is 28 on Linux. The fault ends with the block, so
    // the move further down runs without it.
    file_ops::FaultInjection fault(file_ops::Op::write, 2, ENOSPC);
    EXPECT_EQ(move_notebook(source, target, location).error(), "No space left on device (os error 28)");
  }
  EXPECT_TRUE(staging_left().empty());
  EXPECT_FALSE(fs::exists(target));

  // Something put into the target after it was chosen.
  write_text(target / "theirs.txt", "theirs");
  EXPECT_EQ(move_notebook(source, target, location).error(),
            target.string() + " already contains files. Choose an empty folder.");
  EXPECT_TRUE(staging_left().empty());
  EXPECT_EQ(list_tree(target), (std::set<std::string>{"theirs.txt"}));
  EXPECT_FALSE(fs::exists(location));
}

// Calls the copy step directly so that a change can fall between inventory and copy. New.md is
// missing from the first inventory, so the copy is right but the source has moved on; the edited
// Plan.md no longer matches the digest taken when it held "plan".
TEST_F(Move, SourceChangedAfterItsInventoryIsNeverSwitched) {
  // What the move's first inventory saw; then another program changes the folder.
  const std::pair<std::function<void()>, std::string> changes[] = {
      {[&] { write_text(source / "New.md", "new"); },
       "Files changed in your notebook during the move. Nothing was switched; try again."},
      {[&] { write_text(source / "Work/Plan.md", "edited"); },
       "Work/Plan.md did not copy correctly. Your notebook was not moved."},
  };
  fs::create_directories(target.parent_path());
  for (const auto& [change, answer] : changes) {
    // Taken anew in each round, because New.md from the first round stays in the source and would
    // otherwise count as a change in the second.
    auto inventory = inventory_notebook_tree(source);
    ASSERT_TRUE(inventory);
    change();
    const fs::path staging = target.parent_path() / ".Notebook.vellumry-move-test";
    fs::remove_all(staging);
    fs::create_directory(staging);
    EXPECT_EQ(copy_notebook_verified(*inventory, staging, source, target).error(), answer);
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(Move, AStrayFileInTheStagingFolderIsAnIncompleteCopy) {
  auto inventory = inventory_notebook_tree(source);
  ASSERT_TRUE(inventory);
  const fs::path staging = dir / "Elsewhere/.Notebook.vellumry-move-test";
  // The source still matches its inventory, so this extra file is the one difference: a copy must
  // hold exactly what was inventoried, not more.
  write_text(staging / "stray.txt", "not from the notebook");
  EXPECT_EQ(copy_notebook_verified(*inventory, staging, source, target).error(),
            "The copy is incomplete. Your notebook was not moved.");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(Move, LocationIsWrittenOnlyOnceTheTargetIsReady) {
  // The last argument runs after the copy has been switched into place and before the location is
  // written. Its error becomes the move's answer; the copy stays at the target, but no location
  // file points to it.
  auto refused =
      move_notebook(source, target, location, [] { return Status(fail("The moved notebook cannot be opened.")); });
  EXPECT_EQ(refused.error(), "The moved notebook cannot be opened.");
  EXPECT_FALSE(fs::exists(location));
  EXPECT_TRUE(fs::exists(target / "Work/Plan.md"));

  fs::remove_all(target);
  {
    // The first rename records the staging folder, the second switches the copy into
    // place, the third would record the new location.
    file_ops::FaultInjection fault(file_ops::Op::rename, 3, EACCES);
    EXPECT_EQ(move_notebook(source, target, location).error(), "Permission denied (os error 13)");
  }
  EXPECT_FALSE(fs::exists(location));
  EXPECT_TRUE(fs::exists(target / "Work/Plan.md"));
}

TEST_F(Move, AMoveLeavesNoRecordOfItsStagingFolderBehind) {
  // The record lies beside the location file and must go after a success as well as a failure,
  // since a later start acts on the folders it names.
  const fs::path record = location.parent_path() / kMoveRecordName;
  ASSERT_TRUE(move_notebook(source, target, location));
  EXPECT_FALSE(fs::exists(record));
  fs::remove_all(target);
  {
    file_ops::FaultInjection fault(file_ops::Op::write, 2, ENOSPC);
    ASSERT_FALSE(move_notebook(source, target, location));
  }
  EXPECT_FALSE(fs::exists(record));
  EXPECT_TRUE(staging_left().empty());
}

// A recorded folder is removed only if it has a staging folder's name, is no link itself and has
// no link inside. A and B qualify; C, D and E each break one condition, and F was never recorded.
TEST_F(Move, StagingFoldersOfMovesCutShortGoAtTheNextStartAndNothingElse) {
  const fs::path data = location.parent_path();
  const std::string uuid = "1b9d6bcd-bbfd-4b2d-9b5d-ab8dfbbd4bed";
  struct Row {
    const char* name;
    fs::path folder;
    std::function<void(const fs::path&)> make;
    bool recorded;
    bool removed;
  };
  auto copy_of_notebook = [](const fs::path& folder) { fill_notebook(folder); };
  const Row rows[] = {
      {"a copy cut short", dir / "A" / (".Notebook.vellumry-move-" + uuid), copy_of_notebook, true, true},
      {"an empty copy", dir / "B" / (".Notebook.vellumry-move-" + uuid),
       [](const fs::path& f) { fs::create_directories(f); }, true, true},
      {"a link inside", dir / "C" / (".Notebook.vellumry-move-" + uuid),
       [&](const fs::path& f) {
         fill_notebook(f);
         // Points at the temporary root, so a removal that followed the link would take the other
         // rows' folders with it.
         fs::create_directory_symlink(dir.path(), f / "Work/out");
       },
       true, false},
      {"a name not of a move", dir / "D/Notebook", copy_of_notebook, true, false},
      {"a link in the folder's place", dir / "E" / (".Notebook.vellumry-move-" + uuid),
       [&](const fs::path& f) {
         fill_notebook(dir / "E/real");
         fs::create_directory_symlink(dir / "E/real", f);
       },
       true, false},
      {"not recorded", dir / "F" / (".Notebook.vellumry-move-" + uuid), copy_of_notebook, false, false},
  };
  for (const Row& row : rows) {
    row.make(row.folder);
    if (row.recorded) {
      ASSERT_TRUE(record_move_staging(data, row.folder));
    }
  }
  // Recorded but never created: a folder already gone must not stop the clean-up or add to its
  // count.
  ASSERT_TRUE(record_move_staging(data, dir / "G" / (".Gone.vellumry-move-" + uuid)));

  EXPECT_EQ(remove_abandoned_move_staging(data), 2u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Looks at the entry itself; in row E a check that followed the link would report on E/real.
    EXPECT_EQ(fs::exists(fs::symlink_status(row.folder)), !row.removed);
  }
  EXPECT_TRUE(fs::exists(dir / "E/real/Work/Plan.md"));
  // Everything recorded was dealt with: nothing is looked at again.
  EXPECT_FALSE(fs::exists(data / kMoveRecordName));
  EXPECT_EQ(remove_abandoned_move_staging(data), 0u);
}
