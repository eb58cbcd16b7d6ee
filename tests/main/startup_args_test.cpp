/*
 * Checks how startup settings are derived from the argument list, a debugging port value and the
 * known folders. Inputs are handed in as plain arguments and results are mainly optionals, so an
 * absent value and an empty one are told apart throughout. The folder tests pass the test folder
 * first, then the data and documents folders, and a present test folder selects test mode.
 */
#include "main/startup_args.hpp"

#include <gtest/gtest.h>

using namespace vellumry;

// The "x--" argument does not count because the switch must start the argument. The third argument
// matches with nothing after it, so the answer is an empty string and "second" is not reached.
TEST(ArgWithPrefix, FirstMatchWinsAndOnlyPrefixesCount) {
  const std::vector<std::string> args = {"/usr/bin/vellumry", "x--vellumry-update-health=mid",
                                         "--vellumry-update-health=", "--vellumry-update-health=second"};
  EXPECT_EQ(arg_with_prefix(args, kUpdateHealthSwitch), "");
  EXPECT_EQ(arg_with_prefix({"prog", "--vellumry-apply-update=a", "--vellumry-apply-update=b"}, kApplyUpdateSwitch),
            "a");
  // Case matters: an upper-case spelling is no match, and no match is nullopt rather than an empty
  // string.
  EXPECT_EQ(arg_with_prefix({"prog", "--VELLUMRY-apply-update=a"}, kApplyUpdateSwitch), std::nullopt);
  // The program's own path is looked at too.
  EXPECT_EQ(arg_with_prefix({"--vellumry-apply-update=self"}, kApplyUpdateSwitch), "self");
}

TEST(DebuggingPort, AcceptsOnlyPlainPorts) {
  struct Case {
    const char* value;
    std::optional<std::string> expected_args;
  };
  const std::string base = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --remote-debugging-port=";
  // The port comes back in plain decimal, so "+9222" and "09222" both end as 9222. The bounds are
  // 1 and 65535, and a space on either side refuses the value.
  const Case cases[] = {
      {nullptr, std::nullopt},  {"0", std::nullopt},      {"65536", std::nullopt},   {" 9222", std::nullopt},
      {"-9222", std::nullopt},  {"", std::nullopt},       {"+", std::nullopt},       {"9222 ", std::nullopt},
      {"+9222", base + "9222"}, {"09222", base + "9222"}, {"65535", base + "65535"}, {"1", base + "1"},
  };
  for (const auto& c : cases) {
    // A null pointer must not be streamed as a C string, so the unset case prints a fixed text.
    EXPECT_EQ(debugging_browser_args(true, c.value), c.expected_args) << (c.value ? c.value : "(unset)");
  }
  EXPECT_EQ(debugging_browser_args(false, "9222"), std::nullopt) << "only in test mode";
}

TEST(StartupFolders, TestModeUsesTheTestFolderEvenWhenEmpty) {
  // An empty path is still a given test folder. Joining "app-data" to it yields the relative path
  // "app-data", without a leading slash.
  auto empty = decide_folders(std::filesystem::path(""), std::nullopt, std::nullopt);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->test_mode);
  EXPECT_EQ(empty->data_dir, "app-data");
  EXPECT_EQ(empty->notebook_candidates, std::vector<std::filesystem::path>{"notebook"});

  auto named = decide_folders(std::filesystem::path("/tmp/t"), std::nullopt, std::nullopt);
  EXPECT_EQ(named->data_dir, "/tmp/t/app-data");
}

TEST(StartupFolders, NormalRunNeedsBothKnownFolders) {
  EXPECT_FALSE(decide_folders(std::nullopt, std::filesystem::path("/d"), std::nullopt));
  EXPECT_FALSE(decide_folders(std::nullopt, std::nullopt, std::filesystem::path("/docs")));
  auto folders = decide_folders(std::nullopt, std::filesystem::path("/data"), std::filesystem::path("/docs"));
  ASSERT_TRUE(folders);
  EXPECT_FALSE(folders->test_mode);
  EXPECT_EQ(folders->data_dir, "/data/quorvale-notes");
  // Vectors compare in order, so "Quorvale Notes" has to come before "Zorth Notes".
  EXPECT_EQ(folders->notebook_candidates,
            (std::vector<std::filesystem::path>{"/docs/Quorvale Notes", "/docs/Zorth Notes"}));
}
