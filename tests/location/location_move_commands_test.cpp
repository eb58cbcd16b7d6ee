// vault_choose_location and vault_move as the page calls them: the picker on the UI
// thread with no lock held, the pending choice, and the switch to the moved notebook.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "main/vault_location_commands.hpp"
#include "platform/folder_picker.hpp"
#include "support/command_fixture.hpp"
#include "support/notebook_fixture.hpp"
#include "support/temp_folder.hpp"
#include "vault/encrypted/encrypted_engine.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using test_support::CommandFixture;
using test_support::list_tree;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;
namespace fs = std::filesystem;

namespace {

// Runs the commands against a real notebook in a temporary folder, with a fake picker that answers
// `picked` and records what it was shown. The test's own thread plays the UI thread: call() starts
// a command, then keeps draining posted work until the answer arrives. Tests usually set the
// pending target with choose() and then call vault_move, which uses it up.
class LocationCommands : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are initialised from it, and members are destroyed
  // in reverse order, so the folder outlives the state that has the notebook open.
  TempFolder dir;
  fs::path notebook = dir / "Docs/Notes";
  fs::path location_file = dir / "data/notebook-location.json";
  CommandFixture f;
  std::optional<fs::path> picked;  // what the user picks; nullopt: cancel
  std::vector<platform::FolderPickerRequest> shown;
  // Both flags start true and are only ever and-ed, so one bad showing stays visible after later
  // good ones.
  bool locks_free = true;
  bool on_ui_thread = true;

  void SetUp() override {
    f.state->data_dir = dir / "data";
    f.state->vault = std::make_shared<NotebookGuard>(test_support::open_test_vault(notebook));
    write_text(notebook / "Plan.md", "plan");
    // The picker is global and captures this fixture, so TearDown has to clear it before the
    // fixture is gone.
    platform::set_folder_picker([this](const platform::FolderPickerRequest& request) {
      shown.push_back(request);
      on_ui_thread = on_ui_thread && f.app->on_ui_thread();
      // The worker that asked must hold neither the notebook lock nor the pending choice.
      auto vault_lock = f.state->vault->try_lock();
      auto pending_lock = f.state->pending_location.try_lock();
      locks_free = locks_free && vault_lock && pending_lock;
      return picked;
    });
  }
  void TearDown() override { platform::set_folder_picker({}); }

  // A page call whose worker may post to the UI thread (this thread) and wait.
  shell::InvokeOutcome call(const std::string& command, Json args = Json::object(), const std::string& label = "main") {
    auto answer = f.app->invoke(label, command, std::move(args));
    // Blocking on the future would deadlock, because the worker may itself be waiting for work
    // posted to this thread. 3000 waits of 10 ms give up after about 30 seconds.
    for (int i = 0; i < 3000; ++i) {
      if (answer.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) return answer.get();
      f.app->drain();
    }
    ADD_FAILURE() << command << " was never answered";
    return {false, Json("no answer")};
  }
  // Returns a copy; the lock is a temporary that is released when the statement ends, so a command
  // can follow at once.
  std::optional<fs::path> pending() { return *f.state->pending_location.lock(); }
  fs::path open_folder() { return f.state->vault->lock()->folder; }
  // Chooses `folder` through the command and answers the pending target.
  void choose(const fs::path& folder) {
    picked = folder;
    auto outcome = call("vault_choose_location");
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(outcome.ok) << outcome.value;
  }
  // The "e-" mark built from the body is what the tests search for in notebook.json to tell which
  // save landed where.
  Json document(const std::string& body) {
    return test_support::make_document(
        Json::array({test_support::make_note(test_support::note_id("aa"), "Plan", body, "", "e-" + body)}));
  }
};

}  // namespace

TEST_F(LocationCommands, ChoosingShowsThePickerWithoutLocksAndKeepsTheTarget) {
  fs::create_directories(dir / "Empty");
  picked = dir / "Empty";
  auto outcome = call("vault_choose_location");
  ASSERT_TRUE(outcome.ok) << outcome.value;
  EXPECT_EQ(outcome.value, (dir / "Empty").string());
  EXPECT_EQ(pending(), dir / "Empty");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Choose where to keep your notebook");
  EXPECT_EQ(shown[0].owner_label, "main");
  // The notebook is Docs/Notes, so the picker starts in the folder that contains it.
  EXPECT_EQ(shown[0].start_folder, dir / "Docs");
  EXPECT_TRUE(on_ui_thread);
  EXPECT_TRUE(locks_free);

  // A cancelled picker answers null and forgets the earlier choice.
  picked.reset();
  outcome = call("vault_choose_location");
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(outcome.value.is_null());
  EXPECT_EQ(pending(), std::nullopt);
}

TEST_F(LocationCommands, RefusedChoicesLeaveNothingPending) {
  // A chosen folder that is not empty leads to a "Zorth Notes" folder inside it. That one holds a
  // file too, so the refusal names the inner folder.
  write_text(dir / "Full/Zorth Notes/x.md", "x");
  write_text(dir / "Full/y.md", "y");
  // The installation folder is refused itself, and so are a folder inside it and the folder around
  // it.
  f.state->install_dir = dir / "Outer/App";
  const std::pair<fs::path, std::string> cases[] = {
      {notebook, "Your notebook is already in this folder."},
      {notebook / "Sub", "Choose a folder outside your current notebook."},
      {dir / "Full", (dir / "Full/Zorth Notes").string() + " already contains files. Choose an empty folder."},
      {dir / "Outer/App", "Choose a notebook folder outside the Vellumry installation."},
      {dir / "Outer/App/Notes", "Choose a notebook folder outside the Vellumry installation."},
      {dir / "Outer", "Choose a notebook folder outside the Vellumry installation."},
  };
  for (const auto& [folder, answer] : cases) {
    // Puts a valid choice in place first (the path resolves to Empty-ok in the temporary folder),
    // so the nullopt below shows that a refusal clears an earlier choice.
    choose(dir / "Docs/Notes/../../Empty-ok");
    picked = folder;
    auto outcome = call("vault_choose_location");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value, answer) << folder;
    EXPECT_EQ(pending(), std::nullopt) << folder;
  }
}

TEST_F(LocationCommands, UntrustedCallersAndAMissingPickerAreRefused) {
  choose(dir / "Target");
  f.open_sticky("n1");
  for (const char* command : {"vault_choose_location", "vault_move"}) {
    auto outcome =
        call(command, command == std::string("vault_move") ? Json{{"data", nullptr}} : Json::object(), "sticky-n1");
    EXPECT_EQ(outcome.value, "Untrusted notebook request.");
  }
  // One showing, from the choose() above: the sticky window was refused before the picker opened,
  // and the main window's choice survived.
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(pending(), dir / "Target");

  platform::set_folder_picker({});
  EXPECT_EQ(call("vault_choose_location").value, "The folder picker is not available.");
  // Unlike the untrusted calls, a failed attempt from the main window does drop the earlier
  // choice.
  EXPECT_EQ(pending(), std::nullopt);
}

TEST_F(LocationCommands, PlainMoveSwitchesTheOpenNotebookAndLeavesTheOldFolder) {
  const fs::path target = dir / "Moved";
  choose(target);
  auto outcome = call("vault_move", {{"data", document("saved before the move")}});
  ASSERT_TRUE(outcome.ok) << outcome.value;
  EXPECT_EQ(compact_json(outcome.value), "{\"root\":\"" + target.string() + "\",\"files\":3,\"encrypted\":false}");
  EXPECT_EQ(open_folder(), target);
  // Equal trees show that the move copies everything and leaves the old folder as it was.
  EXPECT_EQ(list_tree(target), list_tree(notebook));
  EXPECT_NE(read_text(location_file).find(target.string()), std::string::npos);
  // Taken after the move, so a later difference can only come from the save that follows.
  const auto old_tree = list_tree(notebook);
  const std::string old_index = read_text(notebook / ".quorvale/notebook.json");

  // The next save lands in the new folder only.
  ASSERT_TRUE(call("vault_save", {{"data", document("saved after the move")}}).ok);
  EXPECT_NE(read_text(target / ".quorvale/notebook.json").find("e-saved after the move"), std::string::npos);
  EXPECT_EQ(list_tree(notebook), old_tree);
  EXPECT_EQ(read_text(notebook / ".quorvale/notebook.json"), old_index);

  // The successful move used up the choice, so a second one has no target.
  EXPECT_EQ(call("vault_move", {{"data", nullptr}}).value, "Choose a folder first.");
}

TEST_F(LocationCommands, FailedMovesUseUpTheChoice) {
  choose(dir / "Moved");
  EXPECT_EQ(call("vault_move", {{"data", Json{{"notes", 1}}}}).value, "Invalid notebook.");
  EXPECT_EQ(pending(), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "Moved"));

  // The link's target does not exist, and the link is still refused. The answer names it relative
  // to the notebook.
  fs::create_symlink(dir / "elsewhere", notebook / "link.md");
  // Needed again because the failed move above used up the first choice.
  choose(dir / "Moved");
  EXPECT_EQ(call("vault_move", {{"data", nullptr}}).value, "Move linked files out of your notebook first: link.md");
  EXPECT_FALSE(fs::exists(dir / "Moved"));
  EXPECT_EQ(open_folder(), notebook);
  EXPECT_EQ(call("vault_move", {{"data", nullptr}}).value, "Choose a folder first.");
}

TEST_F(LocationCommands, EncryptedMoveLocksClosesStickiesAndTellsThePages) {
  // These two files make the notebook count as encrypted, even with empty objects inside. Together
  // with Plan.md from SetUp they are the 3 files in the answer.
  write_text(notebook / ".quorvale/notebook.encrypted.json", "{}");
  write_text(notebook / ".quorvale/protected.json", "{}");
  f.open_sticky("n1");
  const fs::path target = dir / "Sealed";
  choose(target);
  auto outcome = call("vault_move", {{"data", nullptr}});
  ASSERT_TRUE(outcome.ok) << outcome.value;
  EXPECT_EQ(compact_json(outcome.value), "{\"root\":\"" + target.string() + "\",\"files\":3,\"encrypted\":true}");
  // Runs what the command left posted to the UI thread, so the window and event checks below see
  // the finished state.
  f.app->drain();
  EXPECT_FALSE(f.app->has_window("sticky-n1"));
  ASSERT_EQ(f.app->emitted().size(), 1u);
  EXPECT_EQ(f.app->emitted()[0].event, "vault:locked");
  // No label means that the event is not addressed to one particular window.
  EXPECT_FALSE(f.app->emitted()[0].label.has_value());
  // Held to the end of the test, so calling open_folder() or a command from here on would wait for
  // this same lock.
  auto held = f.state->vault->lock();
  EXPECT_EQ(held->folder, target);
  const vault::EncryptedEngine* engine = held->engine->encrypted();
  // Locked means either no encrypted engine at all or one without a key.
  EXPECT_FALSE(engine && engine->key());
  EXPECT_EQ(vault::load_vault(*held).error(), "VAULT_LOCKED");
}

TEST_F(LocationCommands, MovedNotebookThatCannotBeOpenedSwitchesNothing) {
  choose(dir / "Moved");
  // Calls the function below the command directly, to pass in an opener that fails. The failure
  // thus comes from opening the moved notebook and not from the choice or the document.
  auto moved = vault_move_opening(
      shell::CallingWindow{"main", 0, f.app}, *f.state, std::nullopt,
      [](const fs::path&) -> Result<vault::Vault> { return fail("The notebook cannot be opened."); });
  EXPECT_EQ(moved.error(), "The notebook cannot be opened.");
  // The program keeps the old notebook, and the next start opens that same folder.
  EXPECT_EQ(open_folder(), notebook);
  EXPECT_FALSE(fs::exists(location_file));
  // The old notebook must still accept saves, not just be reported as the open folder.
  ASSERT_TRUE(call("vault_save", {{"data", document("still here")}}).ok);
  EXPECT_NE(read_text(notebook / ".quorvale/notebook.json").find("e-still here"), std::string::npos);
}
