/*
 * Checks the JSON readers, the scanner and the writers against one another, so no expected output
 * is stored. json_target() supplies the seed texts and fragments for both tests, and each callback
 * judges one input. The first test follows text to value to text and back; the second requires the
 * scan, the splits and the checked reader to agree with parse_json on what is valid and what it
 * contains.
 */
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "common/json_checked_reader.hpp"
#include "common/json_scan.hpp"
#include "support/fuzz.hpp"
#include "support/json_same_value.hpp"

using namespace vellumry;
using vellumry::test_support::fuzz;
using vellumry::test_support::FuzzTarget;

namespace {

FuzzTarget json_target() {
  FuzzTarget target;
  // The last seed nests kMaxJsonDepth - 2 arrays around one object, one level under the cap: one
  // more bracket pair still fits and two go past it.
  target.corpus = {
      R"({"b":1,"a":1.0,"c":[true,null,false],"d":"text","e":{}, "f":[]})",
      R"({"title":"\ud83d\ude00 \ud800 \udc00","body":"line\nbreak \"quoted\" \\ud800 \u0000 \/ \t"})",
      R"([18446744073709551615,-9223372036854775808,18446744073709551616,1e308,-0.0,0.1,1E+2,12345678901234567890123])",
      R"({"notes":[{"id":"x","createdAt":1709629623042,"deletedAt":null}],"settings":{"theme":"dark"}})",
      std::string(kMaxJsonDepth - 2, '[') + "{\"k\":1}" + std::string(kMaxJsonDepth - 2, ']'),
  };
  target.dictionary = {"[",
                       "]",
                       "{",
                       "}",
                       "\"",
                       "\\",
                       "\\u",
                       "\\ud800",
                       "\\udc00",
                       "\\ud83d\\ude00",
                       ":",
                       ",",
                       "1",
                       "1.0",
                       "-",
                       "e",
                       "true",
                       "null",
                       "18446744073709551616",
                       "\xED\xA0\x80",
                       "\xFF",
                       " ",
                       "[[[[[[[[",
                       "{\"k\":",
                       "\"\\\\u\""};
  return target;
}

}  // namespace

TEST(Fuzz, JsonReaderRefusesOrReadsWhatItsWritersReproduce) {
  fuzz(json_target(), [](std::string_view input) {
    auto value = parse_json(input);
    auto reported = parse_json_reporting(input);
    ASSERT_EQ(value.has_value(), reported.has_value());
    if (!value) {
      EXPECT_FALSE(reported.error().text().empty());
      return;
    }
    const std::string compact = compact_json(*value);
    EXPECT_EQ(compact_json(*reported), compact);
    auto again = parse_json(compact);
    ASSERT_TRUE(again) << compact;
    // Texts are compared instead of values because nlohmann's equality treats 1 and 1.0 as equal,
    // which would hide a change of number kind.
    EXPECT_EQ(compact_json(*again), compact);
    auto from_pretty = parse_json(pretty_json(*value));
    ASSERT_TRUE(from_pretty);
    EXPECT_EQ(compact_json(*from_pretty), compact);
  });
}

TEST(Fuzz, JsonScanAcceptsExactlyWhatTheReaderReads) {
  fuzz(json_target(), [](std::string_view input) {
    auto value = parse_json(input);
    auto span = scan_json_value(input);
    // The scan stops where the value ends, so trailing white space is skipped here before asking
    // whether the whole input was used. For "{} x" the end moves from 2 to 3, short of the size 4,
    // and the input counts as refused.
    std::size_t end = span ? span->end : 0;
    while (end < input.size() && std::string_view(" \t\r\n").find(input[end]) != std::string_view::npos) ++end;
    ASSERT_EQ(value.has_value(), span && end == input.size()) << input;
    ASSERT_EQ(value && value->is_object(), scan_json_object(input).has_value()) << input;
    if (value && value->is_array()) {
      EXPECT_EQ(span->items, value->size());
      // What the scan accepts, the split takes apart into the same elements.
      auto elements = split_scanned_array(input);
      ASSERT_TRUE(elements) << input;
      ASSERT_EQ(elements->size(), value->size()) << input;
      for (std::size_t i = 0; i < elements->size(); ++i) {
        const auto& element = (*elements)[i];
        EXPECT_EQ(parse_json(input.substr(element.begin, element.end - element.begin)), (*value)[i]) << input;
      }
    }
    if (value && value->is_object()) {
      auto split = split_scanned_object(input);
      ASSERT_TRUE(split) << input;
      // The count is held against the scan and not against value->size(), since a repeated key can
      // leave the value with fewer members than the text has.
      EXPECT_EQ(split->size(), scan_json_object(input)->size()) << input;
    }
    // What the scanner accepts, the checked reader builds as the general reader does.
    if (value) {
      auto read = read_checked_json(input);
      // An empty result is no failure: valid text such as [1e-400] may be left to the general
      // reader.
      if (read) {
        EXPECT_TRUE(test_support::same_json(*read, *value)) << input;
      }
    }
  });
}
