/*
 * Tests how a command reads its arguments by name from the JSON a page sent. Each typed reader
 * returns the value or an error that names the argument and the command, while the optional reader
 * treats a missing key and null alike. An empty std::optional in place of the JSON stands for a
 * request that carried raw bytes, and then each read fails.
 */
#include "main/command_args.hpp"

#include <gtest/gtest.h>

using namespace vellumry;

namespace {

// Text that does not parse fails the test but yields null, so the test runs on instead of reading
// an empty result.
Json parse_args(const char* text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value) << text;
  return value.value_or(Json());
}

std::optional<Json> args_with(const char* value_json) { return Json{{"v", parse_args(value_json)}, {"other", 1}}; }

}  // namespace

TEST(CommandArgs, UnsignedIntegersCoverTheWholeRangeAndNothingElse) {
  // Values as they arrive from a page: parsed from JSON text.
  for (const char* accepted : {"0", "7", "18446744073709551615"}) {
    // The largest value is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold
    // exactly, so printing it back proves nothing was rounded.
    auto args = args_with(accepted);
    auto seq = CommandArgs("sticky_edit", args).unsigned64("v");
    ASSERT_TRUE(seq) << accepted;
    EXPECT_EQ(std::to_string(*seq), accepted);
  }
  // Built in code, a small whole number is a signed JSON integer.
  std::optional<Json> built = Json{{"v", 5}};
  EXPECT_EQ(CommandArgs("sticky_edit", built).unsigned64("v").value(), 5u);

  struct Refused {
    const char* json;
    const char* said;
  };
  // 1e3 is whole but written as a floating-point number, so it is refused and shown as 1000.0.
  // 18446744073709551616 is one past the range; its row checks just the start of the message and
  // leaves the printed digits open.
  for (auto [json, said] : {Refused{"-1", "invalid value: -1 is negative"}, Refused{"1.5", "not the number 1.5"},
                            Refused{"1e3", "not the number 1000.0"}, Refused{"18446744073709551616", "not the number"},
                            Refused{"\"7\"", "not the text \"7\""}, Refused{"null", "not null"},
                            Refused{"true", "not the boolean true"}, Refused{"[1]", "not a list"}}) {
    auto args = args_with(json);
    auto seq = CommandArgs("sticky_edit", args).unsigned64("v");
    ASSERT_FALSE(seq) << json;
    EXPECT_NE(seq.error().text().find("\"v\""), std::string::npos) << seq.error();
    EXPECT_NE(seq.error().text().find("sticky_edit"), std::string::npos) << seq.error();
    EXPECT_NE(seq.error().text().find(said), std::string::npos) << seq.error();
    EXPECT_NE(seq.error().text().find("unsigned 64-bit integer"), std::string::npos) << seq.error();
  }
}

TEST(CommandArgs, EachKindAcceptsOnlyItsOwnValues) {
  struct Case {
    const char* json;
    bool text, boolean, any;
  };
  // No value is converted: 0 and 1 are not booleans, and an empty text is still a text. Null
  // satisfies any, which asks only that the key exists.
  const Case cases[] = {
      {"\"\"", true, false, true},  {"\"x\"", true, false, true}, {"true", false, true, true},
      {"false", false, true, true}, {"null", false, false, true}, {"0", false, false, true},
      {"1", false, false, true},    {"{}", false, false, true},   {"[]", false, false, true},
  };
  for (const auto& c : cases) {
    auto args = args_with(c.json);
    CommandArgs read("cmd", args);
    EXPECT_EQ(read.text("v").has_value(), c.text) << c.json;
    EXPECT_EQ(read.boolean("v").has_value(), c.boolean) << c.json;
    EXPECT_EQ(read.any("v").has_value(), c.any) << c.json;
    EXPECT_TRUE(read.optional("v")) << c.json;
  }
  std::optional<Json> args = Json{{"id", 42}, {"onTop", "true"}};
  CommandArgs read("sticky_open", args);
  EXPECT_EQ(read.text("id").error(),
            "The argument \"id\" of the command sticky_open must be a text, not the number 42.");
  EXPECT_EQ(read.boolean("onTop").error(),
            "The argument \"onTop\" of the command sticky_open must be a boolean, not the text \"true\".");
}

TEST(CommandArgs, MissingKeysNullAndOptionalValues) {
  std::optional<Json> args = Json{{"data", nullptr}, {"note", Json{{"id", "n"}}}};
  CommandArgs read("vault_save", args);
  EXPECT_EQ(read.any("data").value(), nullptr);
  // For optional, null means the same as an absent key, whereas any hands the null back.
  EXPECT_EQ(read.optional("data").value(), std::nullopt);
  EXPECT_EQ(read.optional("absent").value(), std::nullopt);
  EXPECT_EQ(read.optional("note").value(), Json({{"id", "n"}}));
  for (const auto& missing : {read.any("absent").error(), read.text("absent").error(), read.boolean("absent").error(),
                              read.unsigned64("absent").error()}) {
    EXPECT_EQ(missing, "The command vault_save is missing its required argument \"absent\".");
  }
  // Keys match exactly.
  EXPECT_FALSE(read.any("Data"));

  // A value that is not an object has no keys.
  std::optional<Json> list = Json::array({1, 2});
  EXPECT_FALSE(CommandArgs("vault_save", list).any("data"));
  EXPECT_EQ(CommandArgs("vault_save", list).optional("data").value(), std::nullopt);
}

TEST(CommandArgs, RawBytesFailEveryArgumentOptionalOnesToo) {
  std::optional<Json> raw;
  CommandArgs read("update_install", raw);
  // An absent key would give an empty success here. With raw bytes there are no keys to look for,
  // so even optional reports an error.
  auto optional = read.optional("data");
  ASSERT_FALSE(optional);
  EXPECT_NE(optional.error().text().find("raw bytes"), std::string::npos);
  EXPECT_NE(optional.error().text().find("\"data\""), std::string::npos);
  EXPECT_FALSE(read.any("data"));
  EXPECT_FALSE(read.text("id"));
}
