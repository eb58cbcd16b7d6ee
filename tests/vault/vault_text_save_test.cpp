// A save reads only the notes whose text changed, and the folder ends as a save that reads
// every note leaves it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "support/notebook_fixture.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

constexpr int kSavedNotes = 20;  // past the count from which a save batches its flushes

// Quotation marks, backslashes and brackets in the bodies: the text is split by its structure.
Json notes_of(const std::string& edit) {
  Json notes = Json::array();
  for (int i = 0; i < kSavedNotes; ++i) {
    notes.push_back(make_note(note_id("5a5a5a5a", i), "Note " + std::to_string(i),
                              "\"a\" \\\"]} [{\\ body " + std::to_string(i), i % 2 ? "Odd" : "Even", edit));
  }
  return notes;
}

std::map<std::string, FileStamp> stamps(const fs::path& folder) {
  std::map<std::string, FileStamp> found;
  for (const auto& name : list_tree(folder)) {
    if (name.ends_with(".md")) found[name] = stamp_of(folder / name);
  }
  return found;
}

fs::path index_of(const fs::path& folder) { return folder / ".quorvale/notebook.json"; }

// The same documents saved into one folder with every note read (its record forgets the
// note texts it knows before each save) and into another as the page saves them.
struct TwoFolders {
  TempFolder dir;
  Vault by_value = open_test_vault(dir / "value");
  Vault by_text = open_test_vault(dir / "text");

  void save(const Json& document) {
    folder_record(by_value).note_texts.clear();
    ASSERT_TRUE(save_document(by_value, document));
    auto saved = save_vault(by_text, compact_json(document));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_text(index_of(dir / "text")), read_text(index_of(dir / "value")));
  }
};

}  // namespace

TEST(TextSave, AChangedNoteAmongUnchangedOnesIsTheOnlyOneWritten) {
  TwoFolders two;
  Json document = make_document(notes_of("e1"));
  two.save(document);
  const auto before = stamps(two.dir / "text");

  document["notes"][7]["body"] = "changed";
  document["notes"][7]["editId"] = "e2";
  two.save(document);
  const auto after = stamps(two.dir / "text");
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, stamp] : after)
    EXPECT_EQ(stamp == before.at(name), name != "Odd/Note 7--5a5a5a5a.md") << name;
  EXPECT_EQ(read_text(two.dir / "text/Odd/Note 7--5a5a5a5a.md").ends_with("changed"), true);

  Vault fresh = open_test_vault(two.dir / "text");
  auto loaded = load_document(fresh);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)["notes"], document["notes"]);
}

TEST(TextSave, ANoteSentAgainAsItWasBeforeIsWrittenAgain) {
  // The note's old text is known, but its file has moved on since: it must be read and
  // written, not passed over as unchanged.
  TwoFolders two;
  Json first = make_document(notes_of("e1"));
  two.save(first);
  Json second = first;
  second["notes"][3]["body"] = "edited";
  second["notes"][3]["editId"] = "e2";
  two.save(second);
  two.save(first);
  EXPECT_TRUE(read_text(two.dir / "text/Odd/Note 3--5a5a5a5a.md").ends_with("body 3"));
}

TEST(TextSave, ABadNoteAmongKnownOnesIsRefusedAsByValueAndNothingIsWritten) {
  const Json good = make_document(notes_of("e1"));
  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
  };
  const Case cases[] = {
      {"no title", [](Json& d) { d["notes"][5].erase("title"); }},
      {"a short id", [](Json& d) { d["notes"][5]["id"] = "1234"; }},
      {"a body of a number", [](Json& d) { d["notes"][5]["body"] = 5; }},
      {"no folder", [](Json& d) { d["notes"][5].erase("folder"); }},
      {"a note of a number", [](Json& d) { d["notes"][5] = 5; }},
      {"no settings", [](Json& d) { d.erase("settings"); }},
      {"notes of an object", [](Json& d) { d["notes"] = Json::object(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoFolders two;
    two.save(good);
    Json bad = good;
    bad["notes"][0]["editId"] = "e2";  // a change that would be written
    c.spoil(bad);
    const auto before = stamps(two.dir / "text");
    const std::string index = read_text(index_of(two.dir / "text"));
    folder_record(two.by_value).note_texts.clear();
    auto by_value = save_document(two.by_value, bad);
    auto by_text = save_vault(two.by_text, compact_json(bad));
    ASSERT_FALSE(by_value);
    ASSERT_FALSE(by_text);
    EXPECT_EQ(by_text.error(), by_value.error());
    EXPECT_EQ(stamps(two.dir / "text"), before);
    EXPECT_EQ(read_text(index_of(two.dir / "text")), index);
  }
}

TEST(TextSave, AfterALoadTheNotesSentBackAsLoadedAreKnownAndTheFolderEndsAsASaveByValueLeavesIt) {
  // The load's answer gives the record each note's text, so the first save after it reads
  // only what changed; a note edited outside before the load must still reach the index.
  TwoFolders two;
  two.save(make_document(notes_of("e1")));
  for (const char* side : {"value", "text"}) {
    write_text(two.dir / side / "Odd/Note 5--5a5a5a5a.md", "edited outside");
  }
  two.by_value = open_test_vault(two.dir / "value");
  two.by_text = open_test_vault(two.dir / "text");
  ASSERT_TRUE(load_document(two.by_value));
  auto text = load_vault(two.by_text);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(folder_record(two.by_text).note_texts.size(), static_cast<std::size_t>(kSavedNotes));

  Json document = *parse_json(*text);
  document["notes"][7]["body"] = "changed";
  document["notes"][7]["editId"] = "e2";
  const auto before = stamps(two.dir / "text");
  two.save(document);
  const auto after = stamps(two.dir / "text");
  for (const auto& [name, stamp] : after)
    EXPECT_EQ(stamp == before.at(name), name != "Odd/Note 7--5a5a5a5a.md") << name;
  auto reloaded = load_document(two.by_text);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ((*reloaded)["notes"], document["notes"]);
}

TEST(TextSave, TheRecordOfEditIdsFollowsEachSaveAsIfBuiltAnew) {
  // A save that keeps every known note updates only the entries of the notes it wrote.
  TwoFolders two;
  Json document = make_document(notes_of("e1"));
  const std::function<void(Json&)> steps[] = {
      [](Json& notes) { notes[4]["editId"] = "e2"; },
      [](Json& notes) { notes.erase(notes.begin() + 9); },
      [](Json& notes) { notes.push_back(make_note(note_id("6b6b6b6b"), "New", "new", "Odd", "e1")); },
      [](Json& notes) {
        std::swap(notes[0], notes[1]);
        notes[0]["editId"] = "e3";
      },
      [](Json& notes) { notes[2]["id"] = notes[3]["id"]; },
  };
  two.save(document);
  for (const auto& step : steps) {
    step(document["notes"]);
    two.save(document);
    for (Vault* vault : {&two.by_value, &two.by_text}) {
      EXPECT_EQ(folder_record(*vault).edit_ids, collect_edit_ids(document["notes"]));
    }
  }
}
