/*
 * Checks the scanner, which finds where values begin and end without building them, and the
 * splitters, which take already scanned text apart. parse_json decides which texts are valid, and
 * the scan in turn is the reference for the object splitter. Results are spans of offsets, so
 * slice() turns them back into text for comparison.
 */
#include "common/json_scan.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"

using namespace vellumry;

namespace {

// The span is half open and counts from the start of the text that was scanned, so it must be
// paired with that same text and not with an enclosing one.
std::string_view slice(std::string_view text, const JsonSpan& span) {
  return text.substr(span.begin, span.end - span.begin);
}

}  // namespace

TEST(JsonScan, ObjectMembersAreFoundAsWritten) {
  const std::string text =
      " { \"vault\" : {\"a\":[1,2]} ,\"ar\\u0063hive\":[{\"p\":\"x\\\"y\"},[],\"\xC3\xA9\"],\"n\":-1.5e3 } ";
  auto members = scan_json_object(text);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 3u);
  EXPECT_EQ((*members)[0].key, "vault");
  EXPECT_EQ(slice(text, (*members)[0].value), R"({"a":[1,2]})");
  // Only direct children count: {"a":[1,2]} has one member, whatever its inner array holds.
  EXPECT_EQ((*members)[0].value.items, 1u);
  // Keys come back undecoded. This one would read as "archive", so a caller comparing names has to
  // look at key_escaped first.
  EXPECT_EQ((*members)[1].key, "ar\\u0063hive");
  EXPECT_TRUE((*members)[1].key_escaped);
  EXPECT_EQ((*members)[1].value.items, 3u);
  EXPECT_EQ(slice(text, (*members)[2].value), "-1.5e3");
  EXPECT_EQ(scan_json_object("{}")->size(), 0u);
}

TEST(JsonScan, AgreesWithTheReaderOnItsEdges) {
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  const std::string too_deep = "[" + deepest + "]";
  // Valid and invalid texts stand together because the expected verdict is taken from parse_json.
  // The 400 nines and 1e400 are well formed but beyond the range of a double.
  const std::string cases[] = {
      R"(["\ud800 alone"])",
      "[\"\xED\xA0\x80\"]",
      "[\"\xC0\xAF\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xE2\x82\"]",
      "[\"tab\tinside\"]",
      R"(["\x"])",
      R"(["\u12g4"])",
      "[01]",
      "[1.]",
      "[-]",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "[tru]",
      "[1 2]",
      deepest,
      too_deep,
      "{\"a\":[}",
      R"("\/\b\f\n\r\t")",
      "[1e400]",
      "[-1e-400]",
      "[" + std::string(400, '9') + "]",
  };
  for (const std::string& text : cases) {
    auto span = scan_json_value(text);
    // No case ends in white space, so the end of the span can be compared with the size directly.
    EXPECT_EQ(span && span->end == text.size(), parse_json(text).has_value()) << text.substr(0, 40);
  }
}

TEST(JsonScan, ASplitOfScannedTextFindsWhatTheScanFinds) {
  // Quotation marks, backslashes and brackets inside strings are where a split by structure
  // could go wrong.
  const std::string texts[] = {
      R"({"a":"x\"y","b\\":"\\","c":"\\\"]}","d":[1,{"e":"[{"}],"f":-2.5e3,"g":true,"h":null})",
      " {\n\t\"a\" : [ ] , \"b\":{ } ,\"\xC3\xA9\":\"\xE2\x82\xAC\"\r\n} ",
      R"({"notes":[{"body":"line\nline \"quoted\" \\ end\\"},"\\\\",[[["deep"]]],"",0],"n":1})",
      "{}",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto scanned = scan_json_object(text);
    auto split = split_scanned_object(text);
    ASSERT_TRUE(scanned);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->size(), scanned->size());
    for (std::size_t i = 0; i < split->size(); ++i) {
      EXPECT_EQ((*split)[i].key, (*scanned)[i].key);
      EXPECT_EQ((*split)[i].key_escaped, (*scanned)[i].key_escaped);
      EXPECT_EQ(slice(text, (*split)[i].value), slice(text, (*scanned)[i].value));
      // The element spans found below are relative to this slice, not to the whole text.
      const std::string_view value = slice(text, (*split)[i].value);
      if (value.starts_with('[')) {
        auto elements = split_scanned_array(value);
        ASSERT_TRUE(elements);
        const Json read = *parse_json(value);
        ASSERT_EQ(elements->size(), read.size());
        for (std::size_t e = 0; e < elements->size(); ++e)
          EXPECT_EQ(*parse_json(slice(value, (*elements)[e])), read[e]);
      }
    }
  }
}

TEST(JsonScan, ASplitOfABrokenStructureFindsNothing) {
  // Each text goes to both splitters, so a wrong opening bracket must be refused as well as a
  // broken structure. In ["ab\"] the backslash escapes the second quotation mark, so the string
  // takes in the bracket and never closes.
  for (const std::string text : {"", "[", "[1,", "[1,]", "[1 2]", "{\"a\"", "{\"a\":", "{\"a\":1,}", "{a:1}", "[\"abc",
                                 "[\"ab\\\"]", "[1]]", "{}x"}) {
    EXPECT_FALSE(split_scanned_array(text)) << text;
    EXPECT_FALSE(split_scanned_object(text)) << text;
  }
}
