#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "os/file_ops.hpp"
#include "support/temp_folder.hpp"

using namespace vellumry;
using vellumry::test_support::TempFolder;
using vellumry::test_support::write_text;

namespace {

// A limit that is not a doubling of the first buffer, and an `expected` size that is
// stale, make the buffer grow by amounts the allocator may round up.
TEST(ReadUpTo, StopsAtTheLimitOrTheEndWhateverTheBufferGrowth) {
  TempFolder dir;
  std::string content(200000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
  write_text(dir / "file", content);
  struct Case {
    std::uint64_t limit, expected;
  };
  for (const Case c : {Case{100000, 0}, Case{70000, 0}, Case{199999, 0}, Case{200000, 0}, Case{300000, 0},
                       Case{150000, 10}, Case{100000, 200000}, Case{1000000, 200000}}) {
    auto opened = file_ops::open_for_reading(dir / "file", false);
    ASSERT_TRUE(opened);
    auto read = file_ops::read_up_to(opened->handle, c.limit, c.expected);
    ASSERT_TRUE(read) << c.limit;
    const bool cut = c.limit < content.size();
    EXPECT_EQ(read->truncated, cut) << c.limit << " " << c.expected;
    EXPECT_EQ(read->bytes, cut ? content.substr(0, c.limit) : content) << c.limit << " " << c.expected;
  }
}

}  // namespace
