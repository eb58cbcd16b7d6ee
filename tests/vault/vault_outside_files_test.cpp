// Files that reach the notebook folder from outside the program: Markdown files the
// index does not name are taken in as notes, and a note file too large to be a note is
// moved aside unread, so that neither blocks the notebook nor is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "os/file_ops.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/plain/note_file.hpp"
#include "vault/plain/notebook_loader.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace outside_files_test {
namespace {

const std::string kA = note_id("1a2b3c4d", 1);
const std::string kB = note_id("5e6f7a8b", 2);
const std::string kC = note_id("9c9c9c9c", 3);
const std::string kD = note_id("d0d0d0d0", 4);

class OutsideFiles : public ::testing::Test {
 protected:
  TempFolder dir;
  fs::path folder = dir / "nb";

  Json two_notes() {
    return make_document(Json::array({make_note(kA, "Plan", "short plan"), make_note(kB, "Idea", "an idea")}));
  }

  // The files in ".quorvale/recovered".
  std::vector<fs::path> recovered() {
    std::vector<fs::path> found;
    if (!fs::exists(folder / ".quorvale/recovered")) return found;
    for (const auto& entry : fs::directory_iterator(folder / ".quorvale/recovered")) found.push_back(entry.path());
    return found;
  }
};

const Json* note_titled(const Json& document, const std::string& title) {
  for (const Json& note : document["notes"]) {
    if (note["title"] == title) return &note;
  }
  return nullptr;
}

}  // namespace

TEST_F(OutsideFiles, MarkdownFilesTheIndexDoesNotNameAreTakenInOnce) {
  // Two copies saving in turn, each from what it loaded: the second one's index no
  // longer names the note the first one added.
  Vault first = open_test_vault(folder);
  ASSERT_TRUE(save_document(first, two_notes()));
  Vault second = open_test_vault(folder);
  ASSERT_TRUE(load_document(second));
  Json with_c = two_notes();
  with_c["notes"].push_back(make_note(kC, "Lost", "written by the first copy", "Inbox"));
  ASSERT_TRUE(save_document(first, with_c));
  // A note deleted for good keeps its file and its entry: it must not come back.
  Json without_b = two_notes();
  without_b["notes"].erase(1);
  ASSERT_TRUE(save_document(second, without_b));

  write_text(folder / "Notes/from an editor.md", "# Hello\n\nwritten elsewhere");
  // An old copy of a note the index has (a rename that could not delete it): not a note.
  write_text(folder / "Notes/Copy--1a2b3c4d.MD", "---\nquorvale-id: " + kA + "\n---\n\nan old copy of Plan");
  write_text(folder / "Notes/Upper case.MD", "---\nno header of ours\n---\n\nby hand");
  write_text(folder / "Deep/er/nested.md", "two levels down");
  write_text(folder / "top.md", "at the root");
  write_text(folder / ".quorvale/trash/Gone--d0d0d0d0.md", "in the trash folder");
  write_text(folder / "Notes/picture.png", "not Markdown");
  write_text(folder / "Notes/huge.md", std::string(kMaxBodyUnits + 1, 'x'));

  Vault reader = open_test_vault(folder);
  auto loaded = load_document(reader);
  ASSERT_TRUE(loaded) << loaded.error();
  struct Row {
    std::string title;
    std::string folder;
    std::string body;
    std::string id;  // empty: a new one
  };
  const Row rows[] = {
      {"Plan", "Notes", "short plan", kA},
      {"Lost", "Inbox", "written by the first copy", kC},
      {"from an editor", "Notes", "# Hello\n\nwritten elsewhere", ""},
      {"Upper case", "Notes", "by hand", ""},
  };
  ASSERT_EQ((*loaded)["notes"].size(), std::size(rows));
  std::set<std::string> ids;
  for (const Row& row : rows) {
    const Json* note = note_titled(*loaded, row.title);
    ASSERT_NE(note, nullptr) << row.title;
    EXPECT_EQ((*note)["folder"], row.folder) << row.title;
    EXPECT_EQ((*note)["body"], row.body) << row.title;
    if (!row.id.empty()) {
      EXPECT_EQ((*note)["id"], row.id) << row.title;
    }
    EXPECT_TRUE(is_note_id((*note)["id"].get<std::string>())) << row.title;
    EXPECT_TRUE(ids.insert((*note)["id"].get<std::string>()).second) << row.title;
  }
  EXPECT_EQ((*loaded)["notices"],
            Json::array({"3 Markdown files in the notebook folder were not in the notebook yet; they were added as "
                         "notes. 1 Markdown file in the notebook folder could not be added as notes (too long, "
                         "unreadable, or the notebook is full), among them \"Notes/huge.md\"; they were left as they "
                         "are."}));

  // Saved as the page saves a load with notices: the next start finds them in the index.
  Json answered = *loaded;
  answered.erase("notices");
  ASSERT_TRUE(save_document(reader, answered));
  Vault again = open_test_vault(folder);
  auto reloaded = load_document(again);
  ASSERT_TRUE(reloaded) << reloaded.error();
  EXPECT_EQ((*reloaded)["notes"], answered["notes"]);
  EXPECT_EQ((*reloaded)["notices"].size(), 1u);  // only the file too long to take in
  EXPECT_TRUE(fs::exists(folder / "Notes/from an editor.md"));
}

TEST_F(OutsideFiles, ANoteFilePastTheReadCapIsMovedAsideUnreadAndTheRestOpens) {
  struct Case {
    const char* name;
    std::uint64_t cap;
    bool rename_fails;  // the recovered folder on another file system: copied in pieces
  };
  const Case cases[] = {
      {"past a small cap", 4096, false},
      {"copied where it cannot be renamed", 4096, true},
      {"past the real cap, sparse", kNoteFileCap, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    Vault writer = open_test_vault(folder);
    ASSERT_TRUE(save_document(writer, two_notes()));
    const fs::path plan = folder / "Notes/Plan--1a2b3c4d.md";
    std::string grown;
    if (c.cap == kNoteFileCap) {
      fs::resize_file(plan, kNoteFileCap + 1);
    } else {
      for (std::size_t i = 0; grown.size() <= c.cap * 3; ++i) grown += "line " + std::to_string(i) + "\n";
      write_text(plan, grown);
    }

    Vault reader = open_test_vault(folder);
    Result<Json> loaded = fail("not loaded");
    {
      std::optional<file_ops::FaultInjection> cross_device;
      if (c.rename_fails) cross_device.emplace(file_ops::Op::rename, 1, EXDEV);
      loaded = load_notebook_folder(reader.place(), folder_record(reader), c.cap);
      if (cross_device) {
        EXPECT_TRUE(cross_device->fired());
      }
    }
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ((*loaded)["notes"][0]["body"], "short plan");
    EXPECT_EQ((*loaded)["notes"][1]["body"], "an idea");
    const auto kept = recovered();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ((*loaded)["notices"],
              Json::array({"The file of the note \"Plan\" was made longer outside Vellumry than a note can be, so the "
                           "note keeps its last saved text. The file's text is kept in \".quorvale/recovered/" +
                           kept[0].filename().string() + "\"."}));
    if (c.cap == kNoteFileCap) {
      EXPECT_EQ(fs::file_size(kept[0]), kNoteFileCap + 1);
    } else {
      EXPECT_EQ(read_text(kept[0]), grown);
    }
    EXPECT_FALSE(fs::exists(plan));

    // The page saves what it was given: the note's own text goes back to its file.
    Json answered = *loaded;
    answered.erase("notices");
    ASSERT_TRUE(save_document(reader, answered));
    EXPECT_EQ(note_body_of(read_text(plan)), "short plan");
    EXPECT_EQ(recovered().size(), 1u);
  }
}

TEST_F(OutsideFiles, TypingInANoteWhoseFileGrewPastTheCapWhileOpenSavesTheTypedText) {
  Vault vault = open_test_vault(folder);
  ASSERT_TRUE(save_document(vault, two_notes()));
  const fs::path plan = folder / "Notes/Plan--1a2b3c4d.md";
  fs::resize_file(plan, kNoteFileCap + 1);  // sparse: nothing is written to the disk

  Json typed = two_notes();
  typed["notes"][0]["body"] = "short plan, typed on";
  typed["notes"][0]["editId"] = "e2";
  auto saved = save_document(vault, typed);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(note_body_of(read_text(plan)), "short plan, typed on");
  const auto kept = recovered();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::file_size(kept[0]), kNoteFileCap + 1);
  EXPECT_EQ(*saved, SaveNotices({"The file of the note \"Plan\" was made longer outside Vellumry than a note can be; "
                                 "it is kept in \".quorvale/recovered/" +
                                 kept[0].filename().string() + "\"."}));
}

TEST_F(OutsideFiles, ARenamedNoteWhoseOldAndNewFilesAreBothPastTheCapKeepsBoth) {
  Vault vault = open_test_vault(folder);
  ASSERT_TRUE(save_document(vault, two_notes()));
  fs::resize_file(folder / "Notes/Plan--1a2b3c4d.md", kNoteFileCap + 1);
  write_text(folder / "Notes/Roadmap--1a2b3c4d.md", "");
  fs::resize_file(folder / "Notes/Roadmap--1a2b3c4d.md", kNoteFileCap + 2);

  Json renamed = two_notes();
  renamed["notes"][0]["title"] = "Roadmap";
  renamed["notes"][0]["editId"] = "e2";
  auto saved = save_document(vault, renamed);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(note_body_of(read_text(folder / "Notes/Roadmap--1a2b3c4d.md")), "short plan");
  EXPECT_FALSE(fs::exists(folder / "Notes/Plan--1a2b3c4d.md"));
  std::set<std::uintmax_t> sizes;
  for (const fs::path& kept : recovered()) sizes.insert(fs::file_size(kept));
  EXPECT_EQ(sizes, (std::set<std::uintmax_t>{kNoteFileCap + 1, kNoteFileCap + 2}));
  EXPECT_EQ(saved->size(), 2u);
}

}  // namespace outside_files_test
