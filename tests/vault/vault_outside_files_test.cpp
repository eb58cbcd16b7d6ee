// Files that reach the notebook folder from outside the program: Markdown files the
// index does not name are taken in as notes, and a file too large to be a note is set
// aside unread, so that neither blocks the notebook nor is lost.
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
  const auto kept = recovered();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ((*loaded)["notices"],
            Json::array({"3 Markdown files in the notebook folder were not in the notebook yet; they were added as "
                         "notes. 1 Markdown file in the notebook folder was longer than a note can be, so it was not "
                         "added as a note and moved aside: \"Notes/huge.md\" to \".quorvale/recovered/" +
                         kept[0].filename().string() + "\"."}));

  // Saved as the page saves a load with notices: the next start finds them in the index,
  // and the file too long is gone from the folder, kept only aside.
  Json answered = *loaded;
  answered.erase("notices");
  ASSERT_TRUE(save_document(reader, answered));
  EXPECT_FALSE(fs::exists(folder / "Notes/huge.md"));
  EXPECT_EQ(read_text(kept[0]), std::string(kMaxBodyUnits + 1, 'x'));
  Vault again = open_test_vault(folder);
  auto reloaded = load_document(again);
  ASSERT_TRUE(reloaded) << reloaded.error();
  EXPECT_EQ((*reloaded)["notes"], answered["notes"]);
  EXPECT_FALSE(reloaded->contains("notices"));
  EXPECT_TRUE(fs::exists(folder / "Notes/from an editor.md"));
  EXPECT_EQ(recovered().size(), 1u);
}

TEST_F(OutsideFiles, EveryFileTooLongToBeANoteIsSetAsideAndNamedTheFirstFewWithACount) {
  struct Case {
    const char* name;
    int past_cap;      // sparse files past what is read at all
    int too_long;      // files read whole, with a body longer than a note may hold
    std::string ends;  // how the sentence ends
  };
  const Case cases[] = {
      {"one of each", 1, 1, ".md\"."},
      {"more than are named", 3, 4, ".md\" and 2 more."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    Vault writer = open_test_vault(folder);
    ASSERT_TRUE(save_document(writer, two_notes()));
    std::set<std::string> dropped;
    for (int i = 0; i < c.past_cap; ++i) {
      const std::string name = "Notes/huge " + std::to_string(i) + ".md";
      write_text(folder / name, "");
      fs::resize_file(folder / name, kNoteFileCap + 1);
      dropped.insert(name);
    }
    for (int i = 0; i < c.too_long; ++i) {
      const std::string name = "Notes/over " + std::to_string(i) + ".md";
      write_text(folder / name, std::string(kMaxBodyUnits + 1, 'o'));
      dropped.insert(name);
    }

    Vault reader = open_test_vault(folder);
    auto loaded = load_document(reader);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ((*loaded)["notes"].size(), 2u);
    const auto kept = recovered();
    ASSERT_EQ(kept.size(), dropped.size());
    ASSERT_EQ((*loaded)["notices"].size(), 1u);
    const std::string notice = (*loaded)["notices"][0];
    const std::size_t total = dropped.size();
    EXPECT_TRUE(notice.starts_with(std::to_string(total) +
                                   " Markdown files in the notebook folder were longer than a note can be, so they "
                                   "were not added as notes and moved aside: \""))
        << notice;
    EXPECT_TRUE(notice.ends_with(c.ends)) << notice;
    std::size_t shown = 0;
    for (const std::string& name : dropped)
      shown += notice.find("\"" + name + "\" to \".quorvale/recovered/") != notice.npos;
    EXPECT_EQ(shown, std::min<std::size_t>(total, 5));

    // The save after the load leaves them only in ".quorvale/recovered", whole.
    Json answered = *loaded;
    answered.erase("notices");
    ASSERT_TRUE(save_document(reader, answered));
    for (const std::string& name : dropped) EXPECT_FALSE(fs::exists(folder / name)) << name;
    std::multiset<std::uintmax_t> sizes;
    for (const fs::path& file : recovered()) sizes.insert(fs::file_size(file));
    EXPECT_EQ(sizes.count(kNoteFileCap + 1), static_cast<std::size_t>(c.past_cap));
    EXPECT_EQ(sizes.count(kMaxBodyUnits + 1), static_cast<std::size_t>(c.too_long));
  }
}

TEST_F(OutsideFiles, AFolderWithoutAnIndexOpensWithTheNotesAlreadyInIt) {
  // Only a folder with no Markdown file in its note folders is left for the welcome notes.
  for (const char* empty_enough : {"", "Notes/picture.png", ".hidden/x.md", "top.md"}) {
    SCOPED_TRACE(empty_enough);
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (*empty_enough) write_text(folder / empty_enough, "x");
    Vault reader = open_test_vault(folder);
    auto loaded = load_document(reader);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE(loaded->is_null());
  }

  fs::remove_all(folder);
  // A note written by Vellumry elsewhere keeps its id, title and folder; a plain file is named by its path.
  write_text(folder / "Bulk/Plan--1a2b3c4d.md",
             "---\nquorvale-id: " + kA + "\nquorvale-title: \"Plan\"\nquorvale-folder: \"Projects\"\n---\n\nthe plan");
  write_text(folder / "Bulk/loose.md", "# Loose\n");
  write_text(folder / "Bulk/over.md", std::string(kMaxBodyUnits + 1, 'o'));
  Vault reader = open_test_vault(folder);
  auto loaded = load_document(reader);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_TRUE(loaded->is_object());
  ASSERT_EQ((*loaded)["notes"].size(), 2u);
  const Json* plan = note_titled(*loaded, "Plan");
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ((*plan)["id"], kA);
  EXPECT_EQ((*plan)["folder"], "Projects");
  EXPECT_EQ((*plan)["body"], "the plan");
  const Json* loose = note_titled(*loaded, "loose");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ((*loose)["folder"], "Bulk");
  ASSERT_EQ((*loaded)["notices"].size(), 1u);
  EXPECT_TRUE((*loaded)["notices"][0].get<std::string>().starts_with(
      "2 Markdown files in the notebook folder were not in the notebook yet; they were added as notes. 1 Markdown "
      "file in the notebook folder was longer than a note can be"));

  // The page saves what it loaded: the next start reads the index, with no notice and no
  // second copy of any note.
  Json answered = *loaded;
  answered.erase("notices");
  answered["settings"] = Json::object({{"theme", "dark"}});
  ASSERT_TRUE(save_document(reader, answered));
  Vault again = open_test_vault(folder);
  auto reloaded = load_document(again);
  ASSERT_TRUE(reloaded) << reloaded.error();
  EXPECT_EQ((*reloaded)["notes"], answered["notes"]);
  EXPECT_FALSE(reloaded->contains("notices"));
  EXPECT_FALSE(fs::exists(folder / "Bulk/over.md"));
}

TEST_F(OutsideFiles, AFileSetAsideIsLeftWhereItWasWhenSomethingElseTookItsPlaceBeforeTheSave) {
  Vault writer = open_test_vault(folder);
  ASSERT_TRUE(save_document(writer, two_notes()));
  write_text(folder / "Notes/over.md", std::string(kMaxBodyUnits + 1, 'o'));
  Vault reader = open_test_vault(folder);
  auto loaded = load_document(reader);
  ASSERT_TRUE(loaded) << loaded.error();
  // Written anew by its editor: a file the user has not been told about.
  fs::remove(folder / "Notes/over.md");
  write_text(folder / "Notes/over.md", "short now");
  Json answered = *loaded;
  answered.erase("notices");
  ASSERT_TRUE(save_document(reader, answered));
  EXPECT_EQ(read_text(folder / "Notes/over.md"), "short now");
  EXPECT_EQ(recovered().size(), 1u);
}

TEST_F(OutsideFiles, ANoteFileTooLongIsKeptAsideUnreadAndTheRestOpens) {
  struct Case {
    const char* name;
    std::uint64_t cap;
    bool link_refused;  // a file system without hard links: copied in pieces
  };
  const Case cases[] = {
      {"past a small cap", 4096, false},
      {"copied where it cannot be linked", 4096, true},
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
      // With the folder there, the link is the load's first create.
      fs::create_directories(folder / ".quorvale/recovered");
      std::optional<file_ops::FaultInjection> no_links;
      if (c.link_refused) no_links.emplace(file_ops::Op::create, 1, EPERM);
      loaded = load_notebook_folder(reader.place(), folder_record(reader), c.cap);
      if (no_links) {
        EXPECT_TRUE(no_links->fired());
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
    // The note's file keeps its text until the save that follows the load: a start cut
    // short before it names the same copy again.
    EXPECT_EQ(fs::file_size(plan), fs::file_size(kept[0]));
    if (!c.link_refused) {
      Vault restarted = open_test_vault(folder);
      auto reloaded = load_notebook_folder(restarted.place(), folder_record(restarted), c.cap);
      ASSERT_TRUE(reloaded) << reloaded.error();
      EXPECT_EQ((*reloaded)["notices"], (*loaded)["notices"]);
      EXPECT_EQ(recovered().size(), 1u);
    }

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
