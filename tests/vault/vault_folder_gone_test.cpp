#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/notebook_fixture.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

// Enough notes for a save of all of them to be written as one batch, in two folders and the
// trash.
Json twenty_notes(const std::string& edit_of_first) {
  Json notes = Json::array();
  for (int i = 0; i < 20; ++i) {
    Json note = make_note(note_id("00a0b0c0", i), "Note " + std::to_string(i), "body " + std::to_string(i),
                          i % 2 ? "Work" : "Notes");
    if (i == 19) note["deletedAt"] = 1709629700000LL;
    notes.push_back(std::move(note));
  }
  notes[0]["body"] = "edited " + edit_of_first;
  notes[0]["editId"] = edit_of_first;
  return make_document(std::move(notes));
}

// Each note's file, as the index names it, is in the folder and holds the note's body.
void expect_every_note_on_disk(const fs::path& folder, const Json& document) {
  const Json index = *parse_json(read_text(notebook_index_path(folder)));
  for (const Json& note : document["notes"]) {
    const std::string id = note["id"];
    ASSERT_TRUE(index["files"].contains(id)) << id;
    const fs::path file = *resolve_notebook_path(folder, index["files"][id].get<std::string>());
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(read_text(file).ends_with(note["body"].get<std::string>())) << file;
  }
}

}  // namespace

// A folder deleted or emptied while the program runs is noticed at the next save, which says
// so and writes every note back, so that the folder again holds what the window shows.
TEST(NotebookFolderGone, TheNextSaveWritesTheWholeNotebookBackAndSaysSo) {
  struct Case {
    const char* what;
    const char* removed;  // below the notebook folder; "" the folder itself, nullptr nothing
  };
  const Case cases[] = {
      {"the folder", ""}, {"the index's folder", ".quorvale"}, {"a note folder", "Work"}, {"nothing", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const fs::path folder = dir / "nb";
    Vault vault = open_test_vault(folder);
    auto save = [&](const Json& document) { return save_document(vault, document); };
    ASSERT_TRUE(save(twenty_notes("e1")));
    const auto untouched = stamp_of(folder / "Notes/Note 2--00a0b0c0.md");
    if (c.removed) fs::remove_all(folder / c.removed);

    const Json edited = twenty_notes("e2");
    auto saved = save(edited);
    ASSERT_TRUE(saved) << saved.error();
    if (!c.removed) {
      EXPECT_TRUE(saved->empty());
      EXPECT_EQ(stamp_of(folder / "Notes/Note 2--00a0b0c0.md"), untouched);  // only the edited note was written
      continue;
    }
    EXPECT_EQ(*saved, SaveNotices{"Files of this notebook were missing from its folder \"" + folder.string() +
                                  "\" (moved or deleted outside Vellumry), so all 20 notes were written there again."});
    expect_every_note_on_disk(folder, edited);
    Vault fresh = open_test_vault(folder);
    EXPECT_EQ(load_document(fresh).value()["notes"], edited["notes"]);

    // Once written back, saves are as before.
    auto next = save(twenty_notes("e3"));
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(next->empty());
  }
}

// The index keeps naming the file of a note that left the notebook; its folder going is no
// reason to write every note again.
TEST(NotebookFolderGone, AFolderOfNotesNoLongerInTheNotebookMayGo) {
  TempFolder dir;
  const fs::path folder = dir / "nb";
  Vault vault = open_test_vault(folder);
  Json with_old = twenty_notes("e1");
  with_old["notes"].push_back(make_note(note_id("0dd0dd00", 1), "Old", "old", "Archive"));
  ASSERT_TRUE(save_document(vault, with_old));
  ASSERT_TRUE(save_document(vault, twenty_notes("e1")));
  fs::remove_all(folder / "Archive");

  auto saved = save_document(vault, twenty_notes("e2"));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->empty());
}
