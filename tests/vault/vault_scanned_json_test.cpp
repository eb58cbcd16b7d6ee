#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"
#include "support/json_same_value.hpp"
#include "vault/notebook/scanned_json.hpp"

using namespace vellumry;
using vellumry::vault::parse_scanned_json;

namespace {

// A note as the notes document holds them, with the awkward parts of JSON inside:
// escapes, a lone surrogate escape, non-ASCII text, numbers of every kind, a repeated
// key within the element.
std::string note_text(int i) {
  return R"({"id":"n)" + std::to_string(i) + R"(","title":"caf\u00e9 \"q\" \ud800 \u2028","body":")" +
         std::string(400, 'x') +
         R"(\n","n":[0,-0,1.5,-2e3,18446744073709551615,-9223372036854775808],"deep":{"a":[{"b":null}]},"k":1,"k":2})";
}

std::string notes_array(int count, const char* between = ",") {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += (i ? between : "") + note_text(i);
  return text + "]";
}

}  // namespace

// Large texts are read in pieces; whatever their shape, the value and the order of its
// members are the reader's own.
TEST(ScannedJson, ReadsLargeTextsExactlyAsTheReader) {
  const std::string notes = notes_array(3000);
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"notes document", R"({"notes":)" + notes + R"(,"settings":{"theme":"dark"},"v\u0061lue":1})"},
      {"white space around everything",
       " {\n \"notes\" : [ " + notes.substr(1, notes.size() - 2) + " ] ,\t\"s\":[] } \n"},
      {"spaced elements", R"({"notes":)" + notes_array(3000, " ,\n ") + "}"},
      {"a repeated member", R"({"notes":)" + notes + R"(,"x":1,"notes":[]})"},
      {"a top-level array", notes},
      {"nested large arrays", "[" + notes + "," + notes + ",[]]"},
      {"large array of numbers", "[" +
                                     [] {
                                       std::string numbers;
                                       for (int i = 0; i < 200000; ++i)
                                         numbers += (i ? "," : "") + std::to_string(i * 37);
                                       return numbers;
                                     }() +
                                     "]"},
      {"empty large members", R"({"a":[],"b":{},"c":)" + notes + "}"},
  };
  for (const auto& row : rows) {
    ASSERT_GT(row.text.size(), 1u << 20) << row.name;
    const auto expected = parse_json(row.text);
    ASSERT_TRUE(expected) << row.name;
    const auto read = parse_scanned_json(row.text);
    ASSERT_TRUE(read) << row.name;
    EXPECT_TRUE(test_support::same_json(*read, *expected)) << row.name;
    EXPECT_EQ(compact_json(*read), compact_json(*expected)) << row.name;
  }
  EXPECT_FALSE(parse_scanned_json(R"({"notes":)" + notes + ",}"));
  EXPECT_FALSE(parse_scanned_json(notes + "]"));
}
