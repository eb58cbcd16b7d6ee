// The sticky layout: reading a saved file, changing records, placing windows, saving.
#include "sticky/sticky_store.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "os/file_ops.hpp"
#include "sticky/sticky_labels.hpp"
#include "sticky/sticky_placement.hpp"
#include "support/notebook_fixture.hpp"
#include "support/temp_folder.hpp"

namespace vellumry {
namespace {

using sticky::StickyRecord;
using sticky::StickyStore;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;

// `rest` holds further fields and must bring its own leading comma: element("a", R"(,"x":1)")
// gives {"id":"a","x":1}. The id is not escaped.
std::string element(const std::string& id, const std::string& rest = "") {
  return R"({"id":")" + id + "\"" + rest + "}";
}

// Elements are inserted as raw text, so a case can also put in values that are not records, such
// as 7 or null.
std::string layout(const std::vector<std::string>& elements) {
  std::string list;
  for (const auto& e : elements) list += (list.empty() ? "" : ",") + e;
  return R"({"version":1,"stickies":[)" + list + "]}";
}

// What one record reads as, in the file's own form.
std::string summary(const StickyRecord& r) { return compact_json(sticky::sticky_records_to_json({r})[0]); }

// A file that cannot be used gives an empty layout, not an error, and one bad element does not
// cost the good ones.
TEST(StickyStore, LoadingTakesOnlyWellFormedRecordsAndCorrectsThem) {
  struct Case {
    const char* name;
    std::string file;  // empty: no file
    std::vector<std::string> expected;
  };
  std::vector<std::string> thirty;
  thirty.reserve(30);
  // Six more than the limit of 24, so n24 to n29 must be dropped and the file's order kept.
  for (int i = 0; i < 30; ++i) thirty.push_back(element("n" + std::to_string(i)));
  std::vector<std::string> first24;
  first24.reserve(24);
  for (int i = 0; i < 24; ++i) {
    first24.push_back(R"({"id":"n)" + std::to_string(i) +
                      R"(","x":null,"y":null,"width":340,"height":320,"onTop":true})");
  }
  // The common end of an expected record, with the default size and pin and the closing brace.
  const std::string d = R"("width":340,"height":320,"onTop":true})";
  // A position counts only if x and y are both integers from -100000 to 100000; otherwise both
  // become null. So a lone x of 10 is dropped, and so is 1e2, which JSON reads as a floating-point
  // number although it equals 100. Integer sizes are pulled into range (50 becomes 200, 5000
  // becomes 4000), but -1, 250.5, text or a number too big for 64 bits gives the default. The
  // padded file exceeds 64 KiB (65,536 bytes) and is ignored whole.
  const std::vector<Case> cases = {
      {"missing", "", {}},
      {"not JSON", "{\"version\":1,", {}},
      {"over the cap", layout({element("a", R"(,"pad":")" + std::string(65'537, 'p') + "\"")}), {}},
      {"stickies an object", R"({"stickies":{"id":"a"}})", {}},
      {"document an array", R"([{"id":"a"}])", {}},
      {"bad elements skipped",
       layout({"7", "null", element(""), element(std::string(65, 'a')), element("a_b"), element("é"), R"({"id":5})",
               element("ok")}),
       {R"({"id":"ok","x":null,"y":null,)" + d}},
      {"first of two equal ids wins",
       layout({element("a", R"(,"x":1,"y":2)"), element("a", R"(,"x":9,"y":9)")}),
       {R"({"id":"a","x":1,"y":2,)" + d}},
      {"thirty ids keep the first 24", layout(thirty), first24},
      {"positions",
       layout({element("a", R"(,"x":10)"), element("b", R"(,"x":100000,"y":-100000)"),
               element("c", R"(,"x":100001,"y":0)"), element("d", R"(,"x":10.5,"y":0)"),
               element("e", R"(,"x":1e2,"y":0)"), element("f", R"(,"x":"1","y":0)"),
               element("g", R"(,"x":18446744073709551615,"y":0)")}),
       {R"({"id":"a","x":null,"y":null,)" + d, R"({"id":"b","x":100000,"y":-100000,)" + d,
        R"({"id":"c","x":null,"y":null,)" + d, R"({"id":"d","x":null,"y":null,)" + d,
        R"({"id":"e","x":null,"y":null,)" + d, R"({"id":"f","x":null,"y":null,)" + d,
        R"({"id":"g","x":null,"y":null,)" + d}},
      {"sizes and pin",
       layout({element("a", R"(,"width":50,"height":5000,"onTop":false)"),
               element("b", R"(,"width":-1,"height":"a","onTop":"yes")"),
               element("c", R"(,"width":250.5,"height":99999999999999999999)")}),
       {R"({"id":"a","x":null,"y":null,"width":200,"height":4000,"onTop":false})",
        R"({"id":"b","x":null,"y":null,"width":340,"height":320,"onTop":true})",
        R"({"id":"c","x":null,"y":null,"width":340,"height":320,"onTop":true})"}},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that the "missing" case cannot find a file left by another.
    TempFolder dir;
    if (!c.file.empty()) write_text(dir / "sticky-notes.json", c.file);
    StickyStore store = sticky::load_sticky_notes(dir.path());
    std::vector<std::string> got;
    got.reserve(store.stickies.size());
    for (const auto& r : store.stickies) got.push_back(summary(r));
    EXPECT_EQ(got, c.expected) << c.name;
    // Correcting or dropping records while loading does not mark the layout as changed, so loading
    // alone never leads to a rewrite.
    EXPECT_FALSE(store.dirty) << c.name;
    EXPECT_EQ(store.path, dir / "sticky-notes.json") << c.name;
  }
}

TEST(StickyStore, RecordChangesFollowTheirRules) {
  StickyStore store;
  ASSERT_TRUE(sticky::register_sticky(store, "a"));
  store.dirty = false;
  // Compares the whole record, so a refused move that altered any other field would be noticed
  // too.
  auto position = [&] { return summary(*sticky::find_sticky(store, "a")); };
  struct Move {
    std::int32_t x, y;
    bool stored;
  };
  // The value -32000 is refused only when both coordinates have it; with y at 5 it is an ordinary
  // position. The other two moves each have one coordinate outside the range of 100000 either way,
  // which is enough to refuse both.
  for (Move m :
       std::vector<Move>{{-32000, -32000, false}, {-32000, 5, true}, {200000, 0, false}, {0, -100001, false}}) {
    store.dirty = false;
    auto before = position();
    sticky::record_sticky_position(store, "a", m.x, m.y);
    EXPECT_EQ(store.dirty, m.stored) << m.x << "," << m.y;
    if (!m.stored) {
      EXPECT_EQ(position(), before);
    }
  }
  // Of the four moves only the second was stored, and the refused ones after it left it alone.
  EXPECT_EQ(sticky::find_sticky(store, "a")->x, -32000);
  EXPECT_EQ(sticky::find_sticky(store, "a")->y, 5);

  store.dirty = false;
  sticky::record_sticky_position(store, "a", -32000, 5);  // the same place again
  // A size with a zero side is ignored, not raised to the minimum.
  sticky::record_sticky_size(store, "a", 0, 300);
  // The pin is already on by default, so setting it again is no change. The two calls after it
  // name an unlisted id and do nothing.
  sticky::set_sticky_on_top(store, "a", true);
  sticky::record_sticky_position(store, "gone", 1, 1);
  sticky::remove_sticky(store, "gone");
  EXPECT_FALSE(store.dirty) << "nothing changed";

  // Sizes that are not zero are corrected and stored: 150 becomes 200 and 9000 becomes 4000.
  sticky::record_sticky_size(store, "a", 150, 9000);
  EXPECT_EQ(sticky::find_sticky(store, "a")->width, 200u);
  EXPECT_EQ(sticky::find_sticky(store, "a")->height, 4000u);
  EXPECT_TRUE(store.dirty);
}

TEST(StickyStore, RegisteringChecksTheIdAndTheLimit) {
  StickyStore store;
  // Empty, one character too long, an underscore, and a letter outside ASCII.
  for (const std::string& bad : {std::string(), std::string(65, 'a'), std::string("a_b"), std::string("é")}) {
    EXPECT_EQ(sticky::register_sticky(store, bad).error(), "That note cannot be opened as a sticky note.") << bad;
  }
  // 64 characters is the longest id allowed. This record is the first of the 24, and the loop
  // below adds n1 to n23.
  EXPECT_TRUE(sticky::register_sticky(store, std::string(64, 'Z')));
  for (int i = 1; i < 24; ++i) ASSERT_TRUE(sticky::register_sticky(store, "n" + std::to_string(i)));
  sticky::record_sticky_position(store, "n3", 7, 8);
  // The list is full at this point, so this also shows that a listed id is looked up before the
  // limit is checked.
  auto again = sticky::register_sticky(store, "n3");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->x, 7) << "a listed id answers its stored geometry";
  EXPECT_EQ(sticky::register_sticky(store, "n24").error(), "You can keep up to 24 sticky notes open. Close one first.");
  // Neither the repeated id nor the refused one added a record.
  EXPECT_EQ(store.stickies.size(), 24u);
}

TEST(StickyStore, SavingWritesTheExactTextOnlyWhenChangedAndKeepsStateOnFailure) {
  TempFolder dir;
  // The folder is empty, so the layout is clean, but it already knows the path it will save to.
  StickyStore store = sticky::load_sticky_notes(dir.path());
  ASSERT_TRUE(sticky::save_sticky_notes(store));
  EXPECT_FALSE(std::filesystem::exists(store.path)) << "a clean empty layout writes nothing";

  ASSERT_TRUE(sticky::register_sticky(store, "n1"));
  ASSERT_TRUE(sticky::save_sticky_notes(store));
  EXPECT_EQ(read_text(store.path),
            R"({"version":1,"stickies":[{"id":"n1","x":null,"y":null,"width":340,"height":320,"onTop":true}]})");
  EXPECT_FALSE(store.dirty);

  // Taken before the next save, so that any rewrite, even with the same text, would show.
  const auto stamp = test_support::stamp_of(store.path);
  ASSERT_TRUE(sticky::save_sticky_notes(store));
  EXPECT_TRUE(test_support::stamp_of(store.path) == stamp) << "a clean layout is not rewritten";

  // Three moves without a save between them; only the last, 30 and 3, may reach the file.
  for (int i = 1; i <= 3; ++i) sticky::record_sticky_position(store, "n1", i * 10, i);
  {
    // Makes the first rename fail with EACCES. The fault ends with this block, so the save after
    // it can succeed.
    file_ops::FaultInjection fault(file_ops::Op::rename, 1, EACCES);
    auto failed = sticky::save_sticky_notes(store);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().text().find("os error"), std::string::npos) << failed.error();
  }
  // The layout must stay marked as changed, or the next save would skip it and the move would be
  // lost.
  EXPECT_TRUE(store.dirty);
  EXPECT_NE(read_text(store.path).find(R"("x":null)"), std::string::npos) << "the old file stays";
  ASSERT_TRUE(sticky::save_sticky_notes(store));
  EXPECT_EQ(read_text(store.path),
            R"({"version":1,"stickies":[{"id":"n1","x":30,"y":3,"width":340,"height":320,"onTop":true}]})");

  // An empty list is written when it is the result of a change, unlike the clean empty layout at
  // the start.
  sticky::remove_sticky(store, "n1");
  ASSERT_TRUE(sticky::save_sticky_notes(store));
  EXPECT_EQ(read_text(store.path), R"({"version":1,"stickies":[]})");
}

TEST(StickyPlacement, OnlyAReachableTitleStripKeepsTheSavedPlace) {
  // One work area, given as left, top, width and height.
  const std::vector<shell::ScreenRect> one{{0, 0, 1600, 1000}};
  struct Case {
    const char* name;
    std::optional<std::int32_t> x, y;
    std::vector<shell::ScreenRect> areas;
    bool placed;
  };
  // At least 64 px of the title strip's width and 16 px of its height must lie on a work area.
  // With x at 1600 - 64 = 1536, exactly 64 px remain on the screen and the place is kept; one
  // pixel further right leaves 63 and it is dropped. The x of 1700 counts only while the second
  // area, from 1600 to 3520, is there.
  const std::vector<Case> cases = {
      {"no position", std::nullopt, std::nullopt, one, false},
      {"no monitors", 10, 10, {}, false},
      {"inside", 100, 100, one, true},
      {"63 px across", 1600 - 63, 10, one, false},
      {"64 px across", 1600 - 64, 10, one, true},
      {"15 px down", 10, 1000 - 15, one, false},
      {"16 px down", 10, 1000 - 16, one, true},
      {"top at the bottom edge", 10, 1000, one, false},
      {"on a second monitor", 1700, 10, {{0, 0, 1600, 1000}, {1600, 0, 1920, 1080}}, true},
      {"monitor unplugged", 1700, 10, one, false},
  };
  for (const auto& c : cases) {
    StickyRecord r{.id = "a", .x = c.x, .y = c.y};
    auto place = sticky::rect_on_screen(r, c.areas);
    EXPECT_EQ(place.has_value(), c.placed) << c.name;
    if (place) {
      // An accepted place is returned as saved, even where part of the note hangs over the edge.
      EXPECT_EQ(*place, (std::pair<std::int32_t, std::int32_t>{*c.x, *c.y})) << c.name;
    }
  }
}

TEST(StickyLabels, LabelsAndIdsRoundTrip) {
  // An id may itself contain a hyphen; only the fixed prefix separates it from the label.
  EXPECT_EQ(sticky::sticky_label("n-1"), "sticky-n-1");
  EXPECT_EQ(sticky::sticky_id_from_label("sticky-" + std::string(64, 'a')), std::string(64, 'a'));
  // An empty id, a prefix in the wrong case, an id with an underscore, and labels without the
  // prefix.
  for (std::string label : {"sticky-", "Sticky-x", "sticky-a_b", "main", "update"}) {
    EXPECT_FALSE(sticky::sticky_id_from_label(label)) << label;
  }
}

}  // namespace
}  // namespace vellumry
