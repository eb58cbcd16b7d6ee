#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "os/file_ops.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/notebook/notebook_folder.hpp"
#include "vault/plain/note_file.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

const std::string kA = note_id("aaaaaaaa", 1);
const std::string kB = note_id("bbbbbbbb", 2);
const std::string kC = note_id("cccccccc", 3);
const std::string kD = note_id("dddddddd", 4);

Json first_version() {
  return make_document(Json::array({make_note(kA, "Plan", "a1"), make_note(kB, "B", "b1"), make_note(kC, "C", "c1")}),
                       Json{{"sync", {{"token", "t"}}}});
}

// Renames A, edits B, adds D, leaves C.
Json second_version() {
  return make_document(
      Json::array({make_note(kA, "Plan B", "a2", "Notes", "e2"), make_note(kB, "B", "b2", "Notes", "e2"),
                   make_note(kC, "C", "c1"), make_note(kD, "D", "d2")}),
      Json{{"sync", {{"token", "t"}}}});
}

// Every file of the notebook but recovered copies and leftover temporary files.
std::map<std::string, std::string> note_files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& name : list_tree(folder)) {
    const fs::path path = folder / name;
    if (!fs::is_regular_file(path) || name.starts_with(".quorvale/recovered") || name.ends_with(".tmp")) continue;
    files[name] = read_text(path);
  }
  return files;
}

bool somewhere_holds(const fs::path& folder, const std::string& text) {
  for (const auto& name : list_tree(folder)) {
    if (fs::is_regular_file(folder / name) && read_text(folder / name).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(NotebookCrashSafety, AFailureAtAnyStepOfASaveLosesNothing) {
  // The files a complete second save leaves, to tell a finished file from a broken one.
  TempFolder reference_dir;
  {
    Vault reference = open_test_vault(reference_dir / "nb");
    ASSERT_TRUE(save_document(reference, first_version()));
    ASSERT_TRUE(save_document(reference, second_version()));
  }
  const auto finished = note_files(reference_dir / "nb");

  using file_ops::Op;
  int failures_seen = 0;
  for (Op op : {Op::create, Op::write, Op::flush, Op::rename, Op::unlink}) {
    for (unsigned nth = 1;; ++nth) {
      SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(op) << " call " << nth);
      TempFolder dir(fast_temp_base());
      const fs::path folder = dir / "nb";
      Vault vault = open_test_vault(folder);
      ASSERT_TRUE(save_document(vault, first_version()));
      // B was edited outside the program: the save must keep that text somewhere.
      const fs::path b = folder / "Notes/B--bbbbbbbb.md";
      write_text(b, read_text(b) + " edited outside");
      const auto before = note_files(folder);

      Result<SaveNotices> saved;
      bool fired = false;
      {
        file_ops::FaultInjection fault(op, nth, EIO);
        saved = save_document(vault, second_version());
        fired = fault.fired();
      }
      if (!fired) {
        ASSERT_TRUE(saved) << saved.error();
        break;
      }
      if (saved) {
        // Only removing an old file may fail without failing the save: it loses nothing.
        EXPECT_EQ(op, Op::unlink);
      } else {
        ++failures_seen;
        EXPECT_EQ(saved.error(), "Input/output error (os error 5)");
        const auto after = note_files(folder);
        // Only a failed flush of the folder after the index was renamed into place
        // leaves the new index (and still reports the failure).
        if (after.at(".quorvale/notebook.json") != before.at(".quorvale/notebook.json")) {
          EXPECT_EQ(op, Op::flush);
          EXPECT_EQ(after.at(".quorvale/notebook.json"), finished.at(".quorvale/notebook.json"));
        }
        for (const auto& [name, text] : before) {
          ASSERT_TRUE(after.contains(name)) << name << " was deleted";
          const auto done = finished.find(name);
          EXPECT_TRUE(after.at(name) == text || (done != finished.end() && after.at(name) == done->second)) << name;
        }
        EXPECT_TRUE(somewhere_holds(folder, "b1 edited outside"));
        // Nothing of the failed save stays behind: its text is still the caller's.
        EXPECT_FALSE(has_temp_file(folder));
      }
      // The next save succeeds and the notebook loads as saved.
      ASSERT_TRUE(save_document(vault, second_version()));
      Vault fresh = open_test_vault(folder);
      auto loaded = load_document(fresh);
      ASSERT_TRUE(loaded) << loaded.error();
      EXPECT_EQ((*loaded)["notes"], second_version()["notes"]);
      EXPECT_TRUE(somewhere_holds(folder, "b1 edited outside"));
    }
  }
  EXPECT_GT(failures_seen, 10);
}

// A process killed at any moment of a save leaves a notebook that loads with each note
// either as it was or as it was being saved, never empty or cut.
TEST(NotebookCrashSafety, KilledDuringSavesAlwaysLeavesALoadableNotebook) {
  TempFolder dir;
  const fs::path folder = dir / "nb";
  constexpr int kNotes = 6;
  auto version = [&](int k) {
    Json notes = Json::array();
    for (int i = 0; i < kNotes; ++i) {
      // Titles change now and then, so files are also renamed and old ones deleted.
      const std::string title = "Note " + std::to_string(i) + ((k / 3 + i) % 2 ? " renamed" : "");
      const std::string body = "note " + std::to_string(i) + " version " + std::to_string(k) + " " +
                               std::string(2000 + (k * 37 + i) % 500, 'x') + " end";
      notes.push_back(make_note(note_id("0000000" + std::to_string(i), i), title, body, "Notes", std::to_string(k)));
    }
    return make_document(std::move(notes));
  };
  {
    Vault vault = open_test_vault(folder);
    ASSERT_TRUE(save_document(vault, version(0)));
  }

  std::mt19937 random(12345);
  int next_version = 1;
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Vault vault = open_test_vault(folder);
      (void)load_document(vault);
      for (int k = next_version;; ++k) (void)save_document(vault, version(k));
    }
    ::usleep(500 + random() % 15000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    next_version += 1000;

    Vault vault = open_test_vault(folder);
    auto loaded = load_document(vault);
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error();
    ASSERT_TRUE(loaded->is_object()) << "round " << round;
    const Json& notes = (*loaded)["notes"];
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(kNotes));
    for (int i = 0; i < kNotes; ++i) {
      const std::string body = notes[i]["body"].get<std::string>();
      const std::string prefix = "note " + std::to_string(i) + " version ";
      EXPECT_TRUE(body.starts_with(prefix) && body.ends_with(" end"))
          << "round " << round << ": " << body.substr(0, 40);
    }
  }
}

namespace {

// The files of ".quorvale/recovered", by name.
std::vector<fs::path> recovered_files(const fs::path& folder) {
  std::vector<fs::path> found;
  if (!fs::exists(folder / ".quorvale/recovered")) return found;
  for (const auto& entry : fs::directory_iterator(folder / ".quorvale/recovered")) {
    if (entry.path().extension() == ".md") found.push_back(entry.path());
  }
  std::ranges::sort(found);
  return found;
}

// Whether a notice names the file.
bool named(const Json& loaded, const fs::path& file) {
  for (const Json& notice : loaded.value("notices", Json::array())) {
    if (notice.get<std::string>().find(".quorvale/recovered/" + file.filename().string()) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A note file grown past what can be read and a Markdown file too long to be a note are
// set aside at a start: a kill at any file operation of that start and of the save that
// follows it leaves each note its file, and a next start that names every copy still
// needed, never two copies of one file.
TEST(NotebookCrashSafety, AKillWhileFilesAreSetAsideLosesNoFileAndTheNextStartNamesTheCopy) {
  constexpr std::uint64_t kGrown = kNoteFileCap + 4096;
  const auto notes = [] {
    return make_document(
        Json::array({make_note(kA, "Idea garden", "saved text", "Personal"), make_note(kB, "B", "b1", "Personal")}));
  };
  using file_ops::Op;
  int kills = 0;
  for (Op op : {Op::create, Op::write, Op::flush, Op::rename, Op::unlink}) {
    for (unsigned nth = 1;; ++nth) {
      SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(op) << " call " << nth);
      TempFolder dir(fast_temp_base());
      const fs::path folder = dir / "nb";
      {
        Vault vault = open_test_vault(folder);
        ASSERT_TRUE(save_document(vault, notes()));
      }
      // Sparse: nothing is written to the disk.
      const fs::path idea = folder / "Personal/Idea garden--aaaaaaaa.md";
      fs::resize_file(idea, kGrown);
      const fs::path huge = folder / "Personal/huge.md";
      write_text(huge, "");
      fs::resize_file(huge, kGrown + 1);

      // A start that loads and saves what it loaded, as the page does, killed at the call.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        file_ops::FaultInjection kill(op, nth, file_ops::kKillProcess);
        Vault vault = open_test_vault(folder);
        auto loaded = load_document(vault);
        if (!loaded) ::_exit(2);
        loaded->erase("notices");
        ::_exit(save_document(vault, *loaded) ? 0 : 3);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      if (!WIFSIGNALED(status)) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        break;
      }
      ++kills;

      // The next start: the note keeps its saved text, and the copies are on the disk once each.
      Vault vault = open_test_vault(folder);
      auto loaded = load_document(vault);
      ASSERT_TRUE(loaded) << loaded.error();
      ASSERT_EQ((*loaded)["notes"].size(), 2u);
      EXPECT_EQ((*loaded)["notes"][0]["body"], "saved text");
      std::vector<fs::path> kept = recovered_files(folder);
      ASSERT_LE(kept.size(), 2u);
      std::map<std::uintmax_t, fs::path> by_size;
      for (const fs::path& file : kept) by_size[fs::file_size(file)] = file;
      ASSERT_EQ(by_size.size(), kept.size());
      // Each file still where it was is kept aside and named; one no longer there was
      // replaced (or removed) only after a start had named its copy.
      if (fs::file_size(idea) == kGrown) {
        ASSERT_TRUE(by_size.contains(kGrown));
        EXPECT_TRUE(named(*loaded, by_size.at(kGrown)));
      } else {
        EXPECT_EQ(note_body_of(read_text(idea)), "saved text");
        ASSERT_TRUE(by_size.contains(kGrown));
      }
      if (fs::exists(huge)) {
        ASSERT_TRUE(by_size.contains(kGrown + 1));
        EXPECT_TRUE(named(*loaded, by_size.at(kGrown + 1)));
      } else {
        ASSERT_TRUE(by_size.contains(kGrown + 1));
      }

      // The save that follows leaves the note's file with its saved text and each copy once.
      Json answered = *loaded;
      answered.erase("notices");
      ASSERT_TRUE(save_document(vault, answered));
      EXPECT_EQ(note_body_of(read_text(idea)), "saved text");
      EXPECT_FALSE(fs::exists(huge));
      EXPECT_EQ(recovered_files(folder).size(), 2u);
      Vault after = open_test_vault(folder);
      auto again = load_document(after);
      ASSERT_TRUE(again) << again.error();
      EXPECT_FALSE(again->contains("notices"));
    }
  }
  EXPECT_GT(kills, 10);
}
