#include <gtest/gtest.h>

#include <string>

#include "common/json.hpp"
#include "vault/envelope/sealed_notebook.hpp"

using namespace vellumry;
using vellumry::vault::SealedNotebook;

namespace {

std::optional<SealedNotebook> read(std::string_view text) {
  return SealedNotebook::from_text(crypto::SecretBytes(text));
}

}  // namespace

// Replacing one member writes exactly the text the whole value's compact form would be,
// wherever the member stands, and the result reads back member by member.
TEST(SealedNotebook, ReplacedMemberGivesTheWholeValuesCompactText) {
  const Json document = Json::parse(R"({"notes":[{"id":"a","body":"caf\u00e9 \"q\" \n"}],"settings":{"z":1,"a":2}})");
  const Json archive = Json::parse(R"([{"path":"A\\b.md","digest":"d","bytes":"eA=="},{"path":"c.md"}])");
  const struct {
    const char* name;
    Json before;
  } rows[] = {
      {"vault first", Json::parse(R"({"vault":{"old":true},"archive":[]})")},
      {"vault last", Json::parse(R"({"archive":[],"extra":"\u2028","vault":null})")},
      {"no vault", Json::parse(R"({"archive":[]})")},
      {"empty", Json::object()},
  };
  for (const auto& row : rows) {
    SealedNotebook sealed = SealedNotebook::from_json(row.before);
    ASSERT_EQ(sealed.text(), compact_json(row.before)) << row.name;
    SealedNotebook next = sealed.with_member("vault", document).with_member("archive", archive);
    Json expected = row.before;
    expected["vault"] = document;
    expected["archive"] = archive;
    EXPECT_EQ(next.text(), compact_json(expected)) << row.name;
    EXPECT_EQ(next.member("vault"), document) << row.name;
    EXPECT_EQ(next.member_text("archive"), compact_json(archive)) << row.name;
    EXPECT_EQ(next.array_size("archive"), 2u) << row.name;
    EXPECT_EQ(parse_json(next.text()).value(), expected) << row.name;
    // What was read from text carries its members as they were written.
    auto again = read(next.text());
    ASSERT_TRUE(again) << row.name;
    EXPECT_EQ(again->with_member("vault", Json(1)).member_text("archive"), compact_json(archive)) << row.name;
  }
}

TEST(SealedNotebook, ReadsTextAsTheJsonReaderDoes) {
  // Written by another writer: white space and escapes stay as written in the members
  // that are carried over.
  auto spaced = read(" {\"v\\u0061ult\" : 1 , \"archive\" : [ \"x\" ] } ");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->member("vault"), Json(1));
  EXPECT_EQ(spaced->array_size("archive"), 1u);
  EXPECT_EQ(spaced->with_member("vault", Json(2)).text(), R"({"v\u0061ult":2,"archive":[ "x" ]})");

  // A repeated member keeps its first place and takes the last value.
  auto repeated = read(R"({"vault":1,"archive":[],"vault":2})");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->text(), R"({"vault":2,"archive":[]})");

  for (const char* refused : {"[]", "\"text\"", "{\"vault\":}", "{\"a\":1} x", "", "{\"a\":\"\xFF\"}"}) {
    EXPECT_FALSE(read(refused)) << refused;
  }
  EXPECT_EQ(read(R"({"archive":"odd"})")->array_size("archive"), 0u);
  EXPECT_FALSE(read("{}")->member("archive"));
}
