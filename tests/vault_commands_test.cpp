/*
 * Sends the vault commands through the command fixture as a window's page would, then compares the
 * answers with the files on disk and the vault in the shared state. NotebookCommands puts a test
 * vault behind a guard in that state, on a folder that is absent until a save creates it, so an
 * absent folder shows that a refused call wrote nothing. The ordering test builds its own fixture
 * instead, with a task sink that holds the work back until the test starts it on threads of its
 * own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "command_fixture.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/note_file.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

const char* kUntrusted = "Untrusted notebook request.";

// Declaration order matters: folder is built from dir, and dir is destroyed after the fixture
// whose state holds the vault.
struct NotebookCommands : ::testing::Test {
  TempFolder dir;
  fs::path folder = dir / "nb";
  CommandFixture f;

  NotebookCommands() {
    f.state->vault = std::make_shared<NotebookGuard>(open_test_vault(folder));
  }

  Json document() {
    return make_document(Json::array({make_note(note_id("1a2b3c4d", 1), "Plan", "body")}));
  }
};

}  // namespace

TEST_F(NotebookCommands, SaveLoadFolderAndSecurityThroughTheBridge) {
  auto empty = f.call("main", "vault_load");
  ASSERT_TRUE(empty.ok) << empty.value;
  EXPECT_TRUE(empty.value.is_null());

  auto saved = f.call("main", "vault_save", {{"data", document()}});
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_TRUE(saved.value.is_null());
  EXPECT_TRUE(fs::exists(folder / "Notes/Plan--1a2b3c4d.md"));

  auto loaded = f.call("main", "vault_load");
  ASSERT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.value, document());

  // An array is sound JSON from the right window, so the refusal must come from the save's own
  // check of the document.
  auto refused = f.call("main", "vault_save", {{"data", Json::array()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Invalid notebook.");

  EXPECT_EQ(f.call("main", "vault_folder").value, folder.string());
  // Comparing the compact text pins the order of the members as well as their values.
  EXPECT_EQ(compact_json(f.call("main", "vault_security").value),
            R"({"enabled":false,"locked":false,"cleanupPending":false,"archivedFiles":0})");
}

TEST_F(NotebookCommands, OtherWindowsAndPagesAreRefusedBeforeTheNotebookIsTouched) {
  f.open_sticky("note-1");
  for (const char* command : {"vault_load", "vault_save", "vault_folder", "vault_reveal", "vault_security", "vault_lock"}) {
    auto answer = f.call("sticky-note-1", command, {{"data", document()}});
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, kUntrusted) << command;
  }
  // The shell already refuses foreign pages; the dispatcher checks again on its own.
  f.app->set_url("main", "https://example.com/");
  auto answer = f.call_dispatcher("main", "vault_save", {{"data", document()}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, kUntrusted);
  EXPECT_FALSE(fs::exists(folder));
  // The loop also sent vault_lock, which closes sticky windows when it is accepted; this one still
  // being open shows that the refusal had no side effect.
  EXPECT_TRUE(f.app->has_window("sticky-note-1"));
}

TEST_F(NotebookCommands, LockEmptiesTheCachesAndClosesStickyWindows) {
  ASSERT_TRUE(f.call("main", "vault_save", {{"data", document()}}).ok);
  f.open_sticky("note-1");
  auto locked = f.call("main", "vault_lock");
  ASSERT_TRUE(locked.ok);
  EXPECT_TRUE(locked.value.is_null());
  // Closing may still be queued on the app when the command has answered, so the queue is run
  // before looking at the windows.
  f.app->drain();
  EXPECT_FALSE(f.app->has_window("sticky-note-1"));
  EXPECT_TRUE(f.app->has_window("main"));
  auto held = f.state->vault->lock();
  EXPECT_TRUE(held->edit_ids.empty());
  EXPECT_TRUE(held->files.empty());
}

TEST_F(NotebookCommands, RevealHandsAnExistingFolderToTheDesktopOnly) {
  // In test mode the desktop call is recorded in "opened.txt" of the test folder.
  const char* saved = std::getenv("QUORVALE_NOTES_TEST_DIR");
  // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
  const std::string restore = saved ? saved : "";
  ::setenv("QUORVALE_NOTES_TEST_DIR", dir.path().c_str(), 1);
  auto missing = f.call("main", "vault_reveal");
  EXPECT_TRUE(missing.ok);
  EXPECT_TRUE(missing.value.is_null());
  EXPECT_FALSE(fs::exists(dir / "opened.txt"));
  fs::create_directories(folder);
  EXPECT_TRUE(f.call("main", "vault_reveal").ok);
  // Comparing the whole file also shows that the call on the missing folder left no entry.
  EXPECT_EQ(read_text(dir / "opened.txt"), "file://" + folder.string() + "\n");
  if (saved) {
    ::setenv("QUORVALE_NOTES_TEST_DIR", restore.c_str(), 1);
  } else {
    ::unsetenv("QUORVALE_NOTES_TEST_DIR");
  }
}

TEST(NotebookCommandOrder, SavesTakeTheNotebookInTheOrderTheyArrived) {
  TempFolder dir;
  const fs::path folder = dir / "nb";
  // The sink refers to held and the fixture gets a pointer to in_flight, so both are declared
  // first and outlive it.
  std::vector<std::function<void()>> held;
  InFlight in_flight;
  CommandFixture f(TaskSink{[&](std::function<void()> task) -> Status {
                              held.push_back(std::move(task));
                              return {};
                            },
                            &in_flight});
  f.state->vault = std::make_shared<NotebookGuard>(open_test_vault(folder));

  constexpr int kSaves = 12;
  std::vector<std::future<shell::InvokeOutcome>> answers;
  // Each save carries the same note id, with its number in the body and the edit id, so the
  // survivor can be told: 12 saves end with "save 11" and "e11".
  for (int i = 0; i < kSaves; ++i) {
    const std::string n = std::to_string(i);
    Json note = make_note(note_id("1a2b3c4d", 1), "Plan", "save " + n, "Notes", "e" + n);
    answers.push_back(f.app->invoke("main", "vault_save", {{"data", make_document(Json::array({note}))}}));
  }
  // The workers reach the notebook in the reverse order; it still takes the saves as
  // they arrived, so the last one asked for is the one on disk.
  std::vector<std::thread> workers;
  for (auto task = held.rbegin(); task != held.rend(); ++task) workers.emplace_back(*task);
  for (auto& worker : workers) worker.join();
  for (auto& answer : answers) EXPECT_TRUE(answer.get().ok);
  EXPECT_EQ(vault::note_body_of(read_text(folder / "Notes/Plan--1a2b3c4d.md")), "save 11");
  EXPECT_EQ(f.state->vault->lock()->edit_ids.at(note_id("1a2b3c4d", 1)), Json("e11"));
}
