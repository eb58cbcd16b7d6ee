/*
 * Pins down what parse_json accepts and how it reads difficult text: nesting at and past the cap,
 * surrogate escapes without a partner, invalid UTF-8 and NUL bytes. parse_json_reporting is run
 * beside it in many of the cases, to show that both reach the same verdict and that the error
 * names the right reason and place. The typed member accessors and the operating system error text
 * are checked briefly too.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include "common/json_scan.hpp"
#include "common/os_error.hpp"

using namespace vellumry;

TEST(Json, ParsesOneDocumentAndKeepsMemberOrderAndNumberKinds) {
  auto value = parse_json(R"( {"b": 1, "a": 1.0, "c": [true, null]} )");
  ASSERT_TRUE(value);
  EXPECT_EQ(compact_json(*value), R"({"b":1,"a":1.0,"c":[true,null]})");
  EXPECT_FALSE(parse_json(R"({"a":1} trailing)"));
  EXPECT_FALSE(parse_json(""));
}

TEST(Json, TypedMembersRefuseOtherKinds) {
  auto value = *parse_json(R"({"s":"x","b":true,"n":1})");
  EXPECT_EQ(string_member(value, "s"), "x");
  // A member of another kind gives the same empty result as a missing one; the number is not
  // converted to text.
  EXPECT_EQ(string_member(value, "n"), std::nullopt);
  EXPECT_EQ(bool_member(value, "b"), true);
  EXPECT_EQ(bool_member(value, "missing"), std::nullopt);
}

TEST(OsError, EndsWithTheCode) { EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)"); }

namespace {

enum class Nesting { arrays, objects, mixed };

// Closers are collected in opening order and reversed at the end, which works because each is a
// single character. Mixed nesting of depth 2 opens with [{"k": and collects ]}, giving [{"k":1}].
// Depth 0 gives a bare 1.
std::string nested(Nesting kind, std::size_t depth) {
  std::string open, close;
  for (std::size_t level = 0; level < depth; ++level) {
    const bool array = kind == Nesting::arrays || (kind == Nesting::mixed && level % 2 == 0);
    open += array ? "[" : R"({"k":)";
    close += array ? "]" : "}";
  }
  return open + "1" + std::string(close.rbegin(), close.rend());
}

}  // namespace

TEST(Json, NestingIsAcceptedUpToTheCapAndRefusedBeyond) {
  for (Nesting kind : {Nesting::arrays, Nesting::objects, Nesting::mixed}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string at_cap = nested(kind, kMaxJsonDepth);
    auto value = parse_json(at_cap);
    ASSERT_TRUE(value);
    // nested() writes no white space, so the compact text must equal the input exactly.
    EXPECT_EQ(compact_json(*value), at_cap);
    EXPECT_TRUE(parse_json_reporting(at_cap));

    const std::string beyond = nested(kind, kMaxJsonDepth + 1);
    EXPECT_FALSE(parse_json(beyond));
    auto reported = parse_json_reporting(beyond);
    ASSERT_FALSE(reported);
    EXPECT_EQ(reported.error(), "The JSON is nested too deeply.");
  }
}

TEST(Json, HugeNestingIsRefusedWithoutBuildingIt) {
  const std::size_t depth = 100000;
  const std::string closed = nested(Nesting::arrays, depth);
  const std::string inside = R"({"settings":)" + nested(Nesting::mixed, depth) + "}";
  // This text is malformed as well as too deep. Expecting the depth message means the cap has to
  // be noticed before the end of the input is reached.
  const std::string unclosed(depth, '[');
  for (const std::string* text : {&closed, &inside, &unclosed}) {
    EXPECT_FALSE(parse_json(*text));
    EXPECT_EQ(parse_json_reporting(*text).error(), "The JSON is nested too deeply.");
  }
}

TEST(Json, UnpairedSurrogateEscapesReadAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string smile = "\xF0\x9F\x98\x80";
  const struct {
    const char* literal;
    std::string text;
  } cases[] = {
      {R"("\ud800")", fffd},
      {R"("\udc00")", fffd},
      {R"("\uDBFF!")", fffd + "!"},
      {R"("\ud800\ud800")", fffd + fffd},
      {R"("a\ud800")", "a" + fffd},
      {R"("\ud800\n")", fffd + "\n"},
      {R"("\udc00\ud800")", fffd + fffd},
      {R"("\ud83d\ude00")", smile},
      {R"("\ud800\ud83d\ude00\udc00")", fffd + smile + fffd},
      {R"("\\ud800")", "\\ud800"},
      {R"("\\\ud800")", "\\" + fffd},
      {R"("\\\\ud800\u0041")", "\\\\ud800A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    auto value = parse_json(c.literal);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->get<std::string>(), c.text);
    auto reported = parse_json_reporting(c.literal);
    ASSERT_TRUE(reported);
    EXPECT_EQ(*reported, *value);
  }

  // Keys get the same replacement as values.
  auto keyed = parse_json(R"({"\udc00x": "\ud83d", "ok": 1})");
  ASSERT_TRUE(keyed);
  EXPECT_EQ(compact_json(*keyed), "{\"" + fffd + "x\":\"" + fffd + "\",\"ok\":1}");
}

TEST(Json, InvalidTextIsStillRefusedWithItsPosition) {
  // Raw bytes that are not UTF-8, an encoded surrogate among them, stay refused.
  EXPECT_FALSE(parse_json("\"\xED\xA0\x80\""));
  EXPECT_FALSE(parse_json("\"\xFF\""));
  EXPECT_FALSE(parse_json(R"("\ud80")"));

  // A NUL byte ends nothing: what stands after it is still part of the text.
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL; a string built from a plain literal would end at
  // it.
  for (const std::string& text : {"{}\0x"s, "[1]\0,2]"s, "18446744073709551616\0["s, "\"a\0b\""s}) {
    SCOPED_TRACE(text.size());
    EXPECT_FALSE(parse_json(text));
    // The scanner may accept the part before the NUL, as with {}, but must not claim the whole
    // text.
    EXPECT_FALSE(scan_json_value(text) && scan_json_value(text)->end == text.size());
    auto reported = parse_json_reporting(text);
    ASSERT_FALSE(reported);
    // The expected column equals the zero-based offset of the NUL: 2 when it follows {}.
    EXPECT_TRUE(reported.error().text().ends_with(" at line 1 column " + std::to_string(text.find('\0'))))
        << reported.error();
  }

  // A lone surrogate before the fault changes neither the verdict nor the place.
  for (const char* text : {"{\"a\": \"\\ud800\",\n  \"b\": ]}", "{\"a\": \"\\u0041\",\n  \"b\": ]}"}) {
    SCOPED_TRACE(text);
    auto reported = parse_json_reporting(text);
    ASSERT_FALSE(reported);
    EXPECT_TRUE(reported.error().text().ends_with(" at line 2 column 8")) << reported.error();
    EXPECT_TRUE(reported.error().text().starts_with("syntax error")) << reported.error();
  }
}
