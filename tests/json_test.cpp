/*
 * Checks that JSON text survives parsing and writing unchanged except for blanks, and that system
 * errors carry their number.
 */
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "common/os_error.hpp"

using namespace vellumry;

TEST(Json, ParsesOneDocumentAndKeepsMemberOrderAndNumberKinds) {
  auto value = parse_json(R"( {"b": 1, "a": 1.0, "c": [true, null]} )");
  ASSERT_TRUE(value);
  EXPECT_EQ(compact_json(*value), R"({"b":1,"a":1.0,"c":[true,null]})");
  EXPECT_FALSE(parse_json(R"({"a":1} trailing)"));
  EXPECT_FALSE(parse_json(""));
}

// A member of another kind reads the same as a missing one: nullopt, with no conversion of 1 to
// "1".
TEST(Json, TypedMembersRefuseOtherKinds) {
  auto value = *parse_json(R"({"s":"x","b":true,"n":1})");
  EXPECT_EQ(string_member(value, "s"), "x");
  EXPECT_EQ(string_member(value, "n"), std::nullopt);
  EXPECT_EQ(bool_member(value, "b"), true);
  EXPECT_EQ(bool_member(value, "missing"), std::nullopt);
}

TEST(OsError, EndsWithTheCode) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
}
