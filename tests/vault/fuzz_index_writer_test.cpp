// Random values in the notebook index: whatever the page or a sync peer puts in the
// settings or a note, the index written for it stays within a fixed multiple of the
// value's compact text, and an index the loader would refuse is never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/json.hpp"
#include "support/fuzz.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/notebook/notebook_view.hpp"
#include "vault/plain/notebook_writer.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

// Each line of pretty text adds at most its indent (2 blanks a level, kPrettyIndentDepth
// levels at most) and a line break to a token of at least one byte and its separator.
constexpr std::size_t kGrowth = kPrettyIndentDepth + 2;

FuzzTarget value_target() {
  FuzzTarget target;
  const std::string deep = std::string(500, '[') + "0,0,0,0,0,0,0,0" + std::string(500, ']');
  target.corpus = {
      R"({"theme":"dark","sync":{"token":"t","peers":[1,2,3]},"editor":{"width":72}})",
      R"([[[[[[[[[[[[[[[[[[[[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]]]]]]]]]]]]]]]]]]]])",
      R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":{"h":{"i":{"j":{"k":{"l":{"m":{"n":{"o":{"p":{"q":{"r":1,"s":2}}}}}}}}}}}}}}}}}})",
      deep,
      R"(["\u0000\u001f","\ud83d\ude00",-0.0,1e308,18446744073709551615,{},[],null,true])",
  };
  target.dictionary = {"[",
                       "]",
                       "{",
                       "}",
                       "0,",
                       "[0,0,0,0],",
                       "{\"k\":0},",
                       "\"\",",
                       ",",
                       ":",
                       "\"k\":",
                       "[[[[[[[[[[[[[[[[",
                       "]]]]]]]]]]]]]]]]",
                       "\"\\u0001\","};
  return target;
}

}  // namespace

TEST(Fuzz, PrettyWriterCountsItsLengthAndGrowsABoundedMultiple) {
  fuzz(value_target(), [](std::string_view input) {
    auto value = parse_json(input);
    if (!value) return;
    const std::string compact = compact_json(*value);
    const std::string pretty = pretty_json(*value);
    ASSERT_EQ(pretty.size(), pretty_json_length(*value)) << compact;
    ASSERT_GE(pretty_json_length_bound(*value), pretty.size()) << compact;
    ASSERT_LE(pretty.size(), kGrowth * compact.size()) << compact;
    // Deeper in a document it is at most as long, and counted as well.
    std::string nested;
    append_pretty_json(nested, *value, 3);
    ASSERT_EQ(nested.size(), pretty_json_length(*value, 3));
    ASSERT_GE(pretty_json_length_bound(*value, 3), nested.size());
    auto back = parse_json(pretty);
    ASSERT_TRUE(back);
    ASSERT_EQ(compact_json(*back), compact);
  });
}

TEST(Fuzz, IndexWriterNeverWritesAnIndexPastTheReadLimit) {
  TempFolder dir;
  FuzzTarget target = value_target();
  target.runs = 200;  // each input is a save to disk
  // Small enough that many inputs pass it: the refusal is checked as often as the write.
  constexpr std::uint64_t kCap = std::uint64_t{24} * 1024;
  std::size_t round = 0, written_count = 0, refused_count = 0;
  fuzz(target, [&](std::string_view input) {
    auto value = parse_json(input);
    if (!value) return;
    const fs::path folder = dir / std::to_string(round++);
    Vault vault = open_test_vault(folder);
    Json note = make_note(note_id("1a2b3c4d", 1), "Plan", "body");
    note["extra"] = *value;
    Json document = make_document(Json::array({note}), Json{{"theme", "dark"}, {"value", *value}, {"sync", *value}});
    // Only what the bridge admits reaches a save: its request is read with the depth cap.
    if (!parse_json(compact_json(Json{{"data", document}}))) return;
    auto view = parse_notebook(document);
    ASSERT_TRUE(view) << view.error();
    auto saved = write_notebook_folder(vault.place(), folder_record(vault), *view, kCap);
    const fs::path index = folder / ".quorvale/notebook.json";
    if (!saved) {
      ++refused_count;
      ASSERT_EQ(saved.error(), kIndexTooLarge);
      ASSERT_FALSE(fs::exists(folder / "Notes"));
      ASSERT_FALSE(fs::exists(index));
      return;
    }
    ++written_count;
    const std::uint64_t written = fs::file_size(index);
    ASSERT_LE(written, kCap);
    // The bound checked per input: the index is a fixed multiple of what was saved.
    ASSERT_LE(written, kGrowth * compact_json(document).size() + 4096) << compact_json(*value);
    Vault reader = open_test_vault(folder);
    auto loaded = load_document(reader);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ((*loaded)["settings"]["value"], *value);
    ASSERT_EQ((*loaded)["notes"][0]["extra"], *value);
    fs::remove_all(folder);
  });
  // The inputs reached both sides of the limit.
  EXPECT_GT(written_count, 0u);
  EXPECT_GT(refused_count, 0u);
}
