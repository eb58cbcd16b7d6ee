/*
 * Checks which saves come too late to be written. A save is stale when its number is not above the
 * last one written from the same page; another page's numbers are not compared. The stamp is read
 * from the save's JSON arguments, and a malformed one counts as absent.
 */
#include "main/save_order.hpp"

#include <gtest/gtest.h>

namespace vellumry {
namespace {

// The page goes into the JSON unescaped, so it must hold no quotes or backslashes.
Json stamped(const char* page, std::uint64_t seq) {
  return Json::parse(R"({"data":{},"order":{"page":")" + std::string(page) + R"(","seq":)" + std::to_string(seq) +
                     "}}");
}

TEST(SaveOrder, ASaveOlderThanOneWrittenFromTheSamePageIsStale) {
  struct Case {
    const char* name;
    std::optional<SaveStamp> written;
    std::optional<SaveStamp> arriving;
    bool stale;
  };
  const Case cases[] = {
      {"an older save of the same page", SaveStamp{"a", 7}, SaveStamp{"a", 6}, true},
      {"the same save again", SaveStamp{"a", 7}, SaveStamp{"a", 7}, true},
      {"a newer save", SaveStamp{"a", 7}, SaveStamp{"a", 8}, false},
      {"a save of the reloaded page", SaveStamp{"a", 7}, SaveStamp{"b", 1}, false},
      {"nothing written yet", std::nullopt, SaveStamp{"a", 1}, false},
      {"a save without a number", SaveStamp{"a", 7}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SaveOrder order;
    if (c.written) order.written(c.written);
    EXPECT_EQ(order.is_stale(c.arriving), c.stale);
  }
  // A save without a number starts the count again.
  SaveOrder order;
  order.written(SaveStamp{"a", 7});
  // After 7, a 2 would be stale; writing a save with no stamp clears the 7, so the 2 passes.
  order.written(std::nullopt);
  EXPECT_FALSE(order.is_stale(SaveStamp{"a", 2}));
}

TEST(SaveOrder, TheStampIsReadFromTheSavesArgumentsOrNotAtAll) {
  auto read = save_stamp_of(stamped("4f2a", 12));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->page, "4f2a");
  EXPECT_EQ(read->seq, 12u);
  // -1 and 1.5 are refused because seq is an unsigned whole number.
  for (const char* text :
       {R"({"data":{}})", R"({"order":null})", R"({"order":{"page":"a"}})", R"({"order":{"page":1,"seq":2}})",
        R"({"order":{"page":"a","seq":-1}})", R"({"order":{"page":"a","seq":1.5}})", R"([])"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(save_stamp_of(Json::parse(text)));
  }
}

}  // namespace
}  // namespace vellumry
