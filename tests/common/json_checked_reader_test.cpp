/*
 * Holds read_checked_json to parse_json as the reference. Text that the scanner accepts must give
 * the same value from both, and text the checked reader does not handle must give an empty result
 * instead of a wrong value.
 */
#include "common/json_checked_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"
#include "common/json_scan.hpp"
#include "support/json_same_value.hpp"

using namespace vellumry;

TEST(JsonCheckedReader, BuildsWhatTheGeneralReaderBuilds) {
  std::string many_members = "{";
  // Forty members share 35 keys, so k0 to k4 come twice. With the member added below, k3 is given
  // 3, then 38, then "last", which tests repeated keys in a large object.
  for (int i = 0; i < 40; ++i) many_members += "\"k" + std::to_string(i % 35) + "\":" + std::to_string(i) + ",";
  many_members += "\"k3\":\"last\"}";
  const std::string cases[] = {
      R"({"b":1,"a":1.0,"c":[true,null,false],"d":"text","e":{},"f":[]})",
      R"(  {"title":"\ud83d\ude00 \ud800 \udc00 \ud800\ud800\udc00","body":"a\nb \"q\" \\ \/ \b\f\r\t \u0000 \u00e9 \u2028"} )",
      "[\"raw \xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80 and a long plain run past eight bytes\"]",
      R"([0,-0,1,-1,18446744073709551615,-9223372036854775808,18446744073709551616,-9223372036854775809])",
      R"([1.0,-0.0,0.1,1e5,1E+2,-1.5e-3,2.5E-308,1e308,123456789012345678901234567890])",
      R"({"a":1,"b":2,"a":3})",
      many_members,
      std::string(kMaxJsonDepth - 2, '[') + "{\"k\":[]}" + std::string(kMaxJsonDepth - 2, ']'),
      "\"\"",
      "7",
  };
  // Messages show only the first 60 bytes, as the nested case is long.
  for (const std::string& text : cases) {
    ASSERT_TRUE(scan_json_value(text)) << text.substr(0, 60);
    auto expected = parse_json(text);
    auto read = read_checked_json(text);
    ASSERT_TRUE(expected && read) << text.substr(0, 60);
    EXPECT_TRUE(test_support::same_json(*read, *expected)) << text.substr(0, 60);
  }
}

TEST(JsonCheckedReader, LeavesWhatItDoesNotReadToTheGeneralReader) {
  // An underflowing number is the general reader's to convert; text the scanner refuses
  // is never read past its end.
  for (std::string_view text : {"[1e-400]", "[1,", "{\"a\":", "\"open", "[\"\\u12", "tru", "[1 2]", "{\"a\" 1}"}) {
    EXPECT_FALSE(read_checked_json(text)) << text;
  }
}
