#include "common/json_scan.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"

using namespace vellumry;

namespace {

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
  EXPECT_EQ((*members)[0].value.items, 1u);
  EXPECT_EQ((*members)[1].key, "ar\\u0063hive");
  EXPECT_TRUE((*members)[1].key_escaped);
  EXPECT_EQ((*members)[1].value.items, 3u);
  EXPECT_EQ(slice(text, (*members)[2].value), "-1.5e3");
  EXPECT_EQ(scan_json_object("{}")->size(), 0u);
}

TEST(JsonScan, AgreesWithTheReaderOnItsEdges) {
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  const std::string too_deep = "[" + deepest + "]";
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
    EXPECT_EQ(span && span->end == text.size(), parse_json(text).has_value()) << text.substr(0, 40);
  }
}
