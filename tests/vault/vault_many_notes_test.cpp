// Notebooks of many notes: a save that changes many of them flushes their files
// together, and a load reads their files on several threads.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "os/file_ops.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

constexpr int kNotes = 24;  // well past the count from which a save batches its flushes

// Version 2 edits every note and renames every third one, so files move and old ones go.
Json version(int k) {
  Json notes = Json::array();
  for (int i = 0; i < kNotes; ++i) {
    const std::string title = "Note " + std::to_string(i) + (k > 1 && i % 3 == 0 ? " renamed" : "");
    notes.push_back(make_note(note_id("0000abcd", i), title, "note " + std::to_string(i) + " v" + std::to_string(k),
                              i % 2 ? "Odd" : "Even", "e" + std::to_string(k)));
  }
  return make_document(std::move(notes));
}

std::map<std::string, std::string> notebook_files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& name : list_tree(folder)) {
    if (fs::is_regular_file(folder / name) && !name.ends_with(".tmp")) files[name] = read_text(folder / name);
  }
  return files;
}

int temp_files(const fs::path& folder) {
  int count = 0;
  for (const auto& name : list_tree(folder)) count += name.ends_with(".tmp");
  return count;
}

// The files of version 2 saved over version 1, as one save without failures leaves them.
std::map<std::string, std::string> files_of_version_2() {
  TempFolder dir;
  Vault vault = open_test_vault(dir / "nb");
  EXPECT_TRUE(save_document(vault, version(1)));
  EXPECT_TRUE(save_document(vault, version(2)));
  return notebook_files(dir / "nb");
}

}  // namespace

TEST(ManyNotesSave, AFailureAtAnyStepLeavesEveryNoteOldOrNewAndNoStagedFiles) {
  const auto finished = files_of_version_2();

  using file_ops::Op;
  for (Op op : {Op::create, Op::write, Op::flush, Op::rename, Op::unlink}) {
    for (unsigned nth = 1;; ++nth) {
      SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(op) << " call " << nth);
      TempFolder dir(fast_temp_base());
      const fs::path folder = dir / "nb";
      Vault vault = open_test_vault(folder);
      ASSERT_TRUE(save_document(vault, version(1)));
      const auto before = notebook_files(folder);

      Result<SaveNotices> saved;
      bool fired = false;
      {
        file_ops::FaultInjection fault(op, nth, EIO);
        saved = save_document(vault, version(2));
        fired = fault.fired();
      }
      if (!fired) {
        ASSERT_TRUE(saved) << saved.error();
        break;
      }
      const auto after = notebook_files(folder);
      if (!saved) {
        EXPECT_EQ(saved.error(), "Input/output error (os error 5)");
        for (const auto& [name, text] : before) {
          ASSERT_TRUE(after.contains(name)) << name << " was deleted";
          const auto done = finished.find(name);
          EXPECT_TRUE(after.at(name) == text || (done != finished.end() && after.at(name) == done->second)) << name;
        }
      }
      // A failed save leaves no temporary file; a save that answered may leave the old copy
      // whose removal failed, for the next start to remove.
      EXPECT_LE(temp_files(folder), saved ? 1 : 0);

      ASSERT_TRUE(save_document(vault, version(2)));
      Vault fresh = open_test_vault(folder);
      auto loaded = load_document(fresh);
      ASSERT_TRUE(loaded) << loaded.error();
      EXPECT_EQ((*loaded)["notes"], version(2)["notes"]);
    }
  }
}

// A large save answers once the notebook is on disk; the files it replaced are freed after
// that, and a program cut off in between leaves nothing the next start does not remove.
TEST(ManyNotesSave, TheReplacedFilesAreFreedAfterTheSaveHasAnswered) {
  const auto finished = files_of_version_2();

  {
    TempFolder dir(fast_temp_base());
    const fs::path folder = dir / "nb";
    Vault vault = open_test_vault(folder);
    ASSERT_TRUE(save_document(vault, version(1)));

    int answered = 0;
    auto on_disk = [&](const SaveNotices& notices) {
      ++answered;
      EXPECT_TRUE(notices.empty());
      EXPECT_EQ(notebook_files(folder), finished);
      // Every note kept in place holds its old file under a temporary name until now.
      EXPECT_EQ(temp_files(folder), kNotes - kNotes / 3);
    };
    auto saved = save_document(vault, version(2), on_disk);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(temp_files(folder), 0);
    EXPECT_EQ(notebook_files(folder), finished);
  }

  // Cut off after the answer: the next start removes the old files and loads the new notes.
  TempFolder dir(fast_temp_base());
  const fs::path folder = dir / "nb";
  Vault vault = open_test_vault(folder);
  ASSERT_TRUE(save_document(vault, version(1)));
  ASSERT_TRUE(save_document(vault, version(2), [&](const SaveNotices&) {
    Vault next_start = open_test_vault(folder);
    auto loaded = load_document(next_start);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ((*loaded)["notes"], version(2)["notes"]);
    EXPECT_EQ(temp_files(folder), 0);
  }));
  EXPECT_EQ(notebook_files(folder), finished);
}

TEST(ManyNotesLoad, FilesEditedOutsideWinAndEveryOtherNoteKeepsItsDigest) {
  TempFolder dir(fast_temp_base());
  const fs::path folder = dir / "nb";
  constexpr int kMany = 600;  // enough files for the reads to be shared among threads
  Json notes = Json::array();
  for (int i = 0; i < kMany; ++i) {
    notes.push_back(make_note(note_id("00001234", i), "N" + std::to_string(i), "body " + std::to_string(i)));
  }
  {
    Vault vault = open_test_vault(folder);
    ASSERT_TRUE(save_document(vault, make_document(notes)));
  }
  const std::set<int> edited = {0, 311, kMany - 1};
  for (int i : edited) {
    const fs::path file = folder / "Notes" / ("N" + std::to_string(i) + "--00001234.md");
    std::string text = read_text(file);
    text.replace(text.rfind("body "), std::string::npos, "outside " + std::to_string(i));
    write_text(file, text);
  }

  Vault vault = open_test_vault(folder);
  auto loaded = load_document(vault);
  ASSERT_TRUE(loaded) << loaded.error();
  for (int i = 0; i < kMany; ++i) {
    const Json& note = (*loaded)["notes"][i];
    SCOPED_TRACE(i);
    EXPECT_EQ(note["body"], (edited.contains(i) ? "outside " : "body ") + std::to_string(i));
    EXPECT_EQ(note["editId"] == "e1", !edited.contains(i));
  }

  // Each digest belongs to its own note: saving every note again finds no file changed
  // behind the program's back, so nothing is kept aside.
  for (Json& note : (*loaded)["notes"]) note["editId"] = "e2";
  ASSERT_TRUE(save_document(vault, *loaded));
  EXPECT_FALSE(fs::exists(folder / ".quorvale/recovered"));
}
