/*
 * Checks the function that lays out JSON text without building a value against the writer that
 * lays out the parsed value. Both must give the same bytes at several starting depths, and the
 * length function must predict their number. A second test covers input whose white space or
 * spelling differs from the writer's.
 */
#include "common/pretty_json_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"

using namespace vellumry;

namespace {

// A value nested `levels` deep: [[...[{"k":[1,{}]}]...]].
std::string nested(std::size_t levels) {
  // The core is three levels deep by itself, so kPrettyIndentDepth - 3 wrappers reach
  // kPrettyIndentDepth exactly and + 4 goes seven levels past it.
  std::string text = R"({"k":[1,{},"x"]})";
  for (std::size_t i = 0; i < levels; ++i) text = "[" + text + "]";
  return text;
}

}  // namespace

TEST(PrettyJsonText, LaysOutTextAsTheWriterLaysOutItsValue) {
  // Numbers and escapes are spelled here as the writer spells them; otherwise the two results
  // would differ, because the text's own spelling is kept.
  const std::string cases[] = {
      "1",
      R"("a \"quoted\" \\ text\nwith é and ✓")",
      R"(["\\","\\\"","a\\\\"])",
      "[]",
      "{}",
      R"({"id":"n1","tags":[],"meta":{},"body":"# T\n\n[link](x) {not: json}","n":-1.5,"ok":true,"none":null})",
      R"([1,[2,[3,[]]],{"a":{"b":{"c":[true,false]}}}])",
      nested(kPrettyIndentDepth - 3),
      nested(kPrettyIndentDepth + 4),
  };
  for (const std::string& text : cases) {
    const Json value = *parse_json(text);
    for (std::size_t depth : {0u, 2u, 15u, 17u}) {
      SCOPED_TRACE(text + " at depth " + std::to_string(depth));
      std::string expected = "<";
      append_pretty_json(expected, value, depth);
      std::string laid_out = "<";
      append_pretty_json_text(laid_out, text, depth);
      EXPECT_EQ(laid_out, expected);
      // One is taken off for the "<" that was there before appending.
      EXPECT_EQ(pretty_json_text_length(text, depth), expected.size() - 1);
    }
  }
}

TEST(PrettyJsonText, WhiteSpaceAsWrittenGivesWayAndSpellingsStay) {
  std::string laid_out;
  append_pretty_json_text(laid_out, " {\n\t\"a\" : [ 1 , 2E1 ] ,\"b\":\"\\u0041\" , \"c\" : { } } ", 0);
  EXPECT_EQ(laid_out, "{\n  \"a\": [\n    1,\n    2E1\n  ],\n  \"b\": \"\\u0041\",\n  \"c\": {}\n}");
  EXPECT_EQ(*parse_json(laid_out), *parse_json(R"({"a":[1,20.0],"b":"A","c":{}})"));
}
