/*
 * Drives the plain notebook's commands through the bridge, as a window would call them, and checks
 * the answers, the emitted events and the files left on disk. The fixture puts a vault on a
 * temporary folder into the shared state; that folder does not exist until a save creates it. A
 * call's outcome carries either the answer or, when refused, the error text in the same value.
 * Events and window changes are looked at after the app has been drained. The last test builds its
 * own fixture, whose task sink holds the command bodies back so that the test decides when they
 * run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "support/command_fixture.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/plain/note_file.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

const char* kUntrusted = "Untrusted notebook request.";

struct NotebookCommands : ::testing::Test {
  // Declared before the members that depend on it: folder is built from dir, and since members are
  // destroyed in reverse order, f and its open vault go before the temporary folder does.
  TempFolder dir;
  fs::path folder = dir / "nb";
  CommandFixture f;

  NotebookCommands() { f.state->vault = std::make_shared<NotebookGuard>(open_test_vault(folder)); }

  // Built anew on each call, so a test may alter its copy and still compare with an unchanged one.
  // The id's first part, 1a2b3c4d, shows up in the note's file name.
  Json document() { return make_document(Json::array({make_note(note_id("1a2b3c4d", 1), "Plan", "body")})); }
};

}  // namespace

TEST_F(NotebookCommands, SaveLoadFolderAndSecurityThroughTheBridge) {
  // Loading before the first save is no error: it succeeds with null, which differs from an empty
  // document.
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

  auto refused = f.call("main", "vault_save", {{"data", Json::array()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Invalid notebook.");

  EXPECT_EQ(f.call("main", "vault_folder").value, folder.string());
  // Compared as text, so the names and the order of the fields are fixed along with their values.
  EXPECT_EQ(compact_json(f.call("main", "vault_security").value),
            R"({"enabled":false,"locked":false,"cleanupPending":false,"archivedFiles":0})");
}

TEST_F(NotebookCommands, ASaveTellsTheWindowOfEveryCopyItSetAsideByName) {
  struct Case {
    const char* name;
    // Changes the disk after the first save; answers the document of the second.
    std::function<Json(const fs::path&, Json)> change;
    // The notice is compared only up to the start of the kept file's name, because the rest of
    // that name is not fixed here. Empty means that no event may be sent.
    std::string notice_start;
  };
  const Case cases[] = {
      {"note file edited outside, then typed in",
       [](const fs::path& nb, Json doc) {
         // The note now has two new texts, one on disk and one in the document about to be saved.
         // The typed one takes the file, so the outside one has to be set aside.
         write_text(nb / "Notes/Plan--1a2b3c4d.md", read_text(nb / "Notes/Plan--1a2b3c4d.md") + " edited outside");
         doc["notes"][0]["body"] = "typed";
         doc["notes"][0]["editId"] = "e2";
         return doc;
       },
       "The note \"Plan\" was changed outside Vellumry; that text is kept in \".quorvale/recovered/Plan-"},
      {"a foreign file where the renamed note goes",
       [](const fs::path& nb, Json doc) {
         // The new title moves the note to "Plan B--1a2b3c4d.md", and this file already stands
         // there before the save.
         write_text(nb / "Notes/Plan B--1a2b3c4d.md", "someone else's text");
         doc["notes"][0]["title"] = "Plan B";
         doc["notes"][0]["editId"] = "e2";
         return doc;
       },
       "A file was in the place of the note \"Plan B\"; it is kept in \".quorvale/recovered/Plan B-"},
      {"nothing set aside",
       [](const fs::path&, Json doc) {
         doc["notes"][0]["body"] = "typed";
         doc["notes"][0]["editId"] = "e2";
         return doc;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh folder, and the vault inside the shared guard is replaced, but the
    // app and its list of emitted events carry over from case to case. That is why events are
    // counted against the number seen before the second save.
    TempFolder case_dir;
    const fs::path nb = case_dir / "nb";
    *f.state->vault->lock() = open_test_vault(nb);
    ASSERT_TRUE(f.call("main", "vault_save", {{"data", document()}}).ok);
    // Drained before counting, so that an event still waiting from the first save is not taken for
    // one of the second.
    f.app->drain();
    const std::size_t before = f.app->emitted().size();

    auto saved = f.call("main", "vault_save", {{"data", c.change(nb, document())}});
    ASSERT_TRUE(saved.ok) << saved.value;
    EXPECT_TRUE(saved.value.is_null());  // the answer keeps its shape
    f.app->drain();
    const auto emitted = f.app->emitted();
    if (c.notice_start.empty()) {
      EXPECT_EQ(emitted.size(), before);
      continue;
    }
    ASSERT_EQ(emitted.size(), before + 1);
    const auto& event = emitted.back();
    EXPECT_EQ(event.label, "main");
    EXPECT_EQ(event.event, "vault:notice");
    ASSERT_EQ(event.payload["notices"].size(), 1u);
    const std::string notice = event.payload["notices"][0];
    EXPECT_TRUE(notice.starts_with(c.notice_start)) << notice;
    // The file it names holds what was set aside.
    const std::size_t from = notice.find(".quorvale/recovered/");
    // Cuts off the notice's last two characters, which close the quotation, and leaves the path
    // relative to the notebook folder.
    const std::string kept = notice.substr(from, notice.size() - from - 2);
    EXPECT_TRUE(fs::is_regular_file(nb / kept)) << kept;
  }
}

TEST_F(NotebookCommands, OtherWindowsAndPagesAreRefusedBeforeTheNotebookIsTouched) {
  f.open_sticky("note-1");
  for (const char* command :
       {"vault_load", "vault_save", "vault_folder", "vault_reveal", "vault_security", "vault_lock"}) {
    // The document goes along with each command, so vault_save cannot be refused here merely for a
    // missing argument.
    auto answer = f.call("sticky-note-1", command, {{"data", document()}});
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.value, kUntrusted) << command;
  }
  // The shell already refuses foreign pages; the dispatcher checks again on its own.
  f.app->set_url("main", "https://example.com/");
  auto answer = f.call_dispatcher("main", "vault_save", {{"data", document()}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, kUntrusted);
  // The first accepted save would have created the folder, so its absence shows that none of the
  // refused calls wrote anything.
  EXPECT_FALSE(fs::exists(folder));
  // An accepted vault_lock closes sticky windows; this one is still open, so the refused lock had
  // no effect.
  EXPECT_TRUE(f.app->has_window("sticky-note-1"));
}

TEST_F(NotebookCommands, LockEmptiesTheCachesAndClosesStickyWindows) {
  ASSERT_TRUE(f.call("main", "vault_save", {{"data", document()}}).ok);
  f.open_sticky("note-1");
  auto locked = f.call("main", "vault_lock");
  ASSERT_TRUE(locked.ok);
  EXPECT_TRUE(locked.value.is_null());
  // The sticky window's closing is checked only after the app's pending work has run.
  f.app->drain();
  EXPECT_FALSE(f.app->has_window("sticky-note-1"));
  EXPECT_TRUE(f.app->has_window("main"));
  // The guard's lock is held to the end of the test, so both records are read from the same state
  // of the vault.
  auto held = f.state->vault->lock();
  EXPECT_TRUE(folder_record(*held).edit_ids.empty());
  EXPECT_TRUE(folder_record(*held).files.empty());
}

TEST_F(NotebookCommands, RevealHandsAnExistingFolderToTheDesktopOnly) {
  // In a test run the desktop call is recorded in "opened.txt" of the test folder.
  f.state->test_folder = dir.path();
  // With no folder on disk the command still succeeds with null, but the desktop is not called, so
  // no "opened.txt" appears.
  auto missing = f.call("main", "vault_reveal");
  EXPECT_TRUE(missing.ok);
  EXPECT_TRUE(missing.value.is_null());
  EXPECT_FALSE(fs::exists(dir / "opened.txt"));
  fs::create_directories(folder);
  EXPECT_TRUE(f.call("main", "vault_reveal").ok);
  EXPECT_EQ(read_text(dir / "opened.txt"), "file://" + folder.string() + "\n");
}

TEST(NotebookCommandOrder, SavesTakeTheNotebookInTheOrderTheyArrived) {
  TempFolder dir;
  const fs::path folder = dir / "nb";
  // The sink refers to held and the fixture is given the address of in_flight, so both are
  // declared before f and outlive it.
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
  for (int i = 0; i < kSaves; ++i) {
    const std::string n = std::to_string(i);
    Json note = make_note(note_id("1a2b3c4d", 1), "Plan", "save " + n, "Notes", "e" + n);
    // The answers are collected as futures and not waited for here: the sink has only stored the
    // tasks, so waiting inside this loop would never end.
    answers.push_back(f.app->invoke("main", "vault_save", {{"data", make_document(Json::array({note}))}}));
  }
  // The workers reach the notebook in the reverse order; it still takes the saves as
  // they arrived, so the last one asked for is the one on disk.
  std::vector<std::thread> workers;
  // Save 11 is started first and save 0 last. Each task has its own thread because a late save has
  // to wait for the earlier ones; run one after another on a single thread in this order, save 11
  // would be waiting for tasks not yet started.
  for (auto task = held.rbegin(); task != held.rend(); ++task) workers.emplace_back(*task);
  for (auto& worker : workers) worker.join();
  for (auto& answer : answers) EXPECT_TRUE(answer.get().ok);
  EXPECT_EQ(vault::note_body_of(read_text(folder / "Notes/Plan--1a2b3c4d.md")), "save 11");
  // The record in memory must agree with the disk: the last edit id kept is that of save 11, so
  // the next save compares against the right one.
  EXPECT_EQ(folder_record(*f.state->vault->lock()).edit_ids.at(note_id("1a2b3c4d", 1)), Json("e11"));
}
