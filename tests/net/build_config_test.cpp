// The two build configurations: the test values are well formed, and the release program
// holds none of them while the test program holds them all.
#include "net/build_config.hpp"

#include <gtest/gtest.h>

#include "common/url.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

using vellumry::net::build_config;
using vellumry::test_support::read_text;

namespace {

// Texts that only the test configuration holds: its origins, and a body line of each
// certificate it embeds.
std::vector<std::string> test_values() {
  const auto& config = build_config();
  std::vector<std::string> values = {std::string(config.account_origin), std::string(config.update_feed_url)};
  auto second_line = [](std::string_view pem) {
    auto start = pem.find('\n') + 1;
    return std::string(pem.substr(start, pem.find('\n', start) - start));
  };
  values.push_back(second_line(config.tls_roots_pem));
  for (const auto& exception : config.page_tls_exceptions) values.push_back(second_line(exception.certificate_pem));
  // The update signing keys: a test key trusted by the release program would let anyone
  // holding the committed test private keys publish an update.
  for (auto key : config.update_stable_keys) values.emplace_back(key);
  for (auto key : config.update_dev_keys) values.emplace_back(key);
  // The knob that shortens an apply's health wait is read by the test programs alone.
  values.emplace_back("VELLUMRY_TEST_HEALTH_LIMIT_MS");
  values.emplace_back("VELLUMRY_TEST_APPLY_KILL_AT");
  return values;
}

}  // namespace

TEST(BuildConfig, TestValuesPointAtLoopbackAndTrustOnlyTheTestCa) {
  const auto& config = build_config();
  auto origin = vellumry::parse_url(config.account_origin);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->scheme, "https");
  EXPECT_EQ(origin->host, "127.0.0.1");
  EXPECT_EQ(origin->path, "/");
  EXPECT_FALSE(config.account_origin.ends_with('/')) << "an origin, not an address";
  EXPECT_TRUE(config.update_feed_url.starts_with("https://127.0.0.1:"));
  EXPECT_TRUE(config.update_feed_url.ends_with("/updates/"));
  EXPECT_EQ(config.update_stable_keys.size(), 2u);
  EXPECT_EQ(config.update_dev_keys.size(), 2u);
  EXPECT_EQ(config.tls_roots_pem, read_text(VELLUMRY_TEST_TLS_DIR "/ca.pem"));
  ASSERT_EQ(config.page_tls_exceptions.size(), 1u);
  EXPECT_EQ(config.page_tls_exceptions[0].host, "127.0.0.1");
  EXPECT_EQ(config.page_tls_exceptions[0].certificate_pem, read_text(VELLUMRY_TEST_TLS_DIR "/server.pem"));
}

TEST(BuildConfig, TheReleaseProgramHoldsNoTestValue) {
  auto program = vellumry::test_support::program_under_test();
  if (!program) GTEST_SKIP() << "VELLUMRY_BIN does not name the built program";
  const std::string release = read_text(*program);
  ASSERT_NE(release.find("https://accounts.vellumry.app"), std::string::npos) << "the search sees the release values";
  for (const auto& value : test_values()) {
    ASSERT_GT(value.size(), 16u);
    EXPECT_EQ(release.find(value), std::string::npos) << value;
  }
  // The same search finds every value in the test program, so it would find a leak.
  const char* test_bin = std::getenv("VELLUMRY_TEST_BIN");
  if (!test_bin || !std::filesystem::exists(test_bin)) return;
  const std::string test_program = read_text(test_bin);
  for (const auto& value : test_values()) EXPECT_NE(test_program.find(value), std::string::npos) << value;
}
