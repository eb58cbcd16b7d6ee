// The test program's settings: loopback services on fixed ports and the test CA as the
// only root. Linked into `vellumry-test` and the unit tests, never into `vellumry`.
#include <cstddef>

#include "net/build_config.hpp"

#define VELLUMRY_TEXT_(x) #x
#define VELLUMRY_TEXT(x) VELLUMRY_TEXT_(x)

namespace vellumry::net {
namespace embedded {
extern const char kTestCaPem[];
extern const std::size_t kTestCaPemSize;
extern const char kTestServerPem[];
extern const std::size_t kTestServerPemSize;
}  // namespace embedded

const BuildConfig& build_config() {
  // Test signing keys go here beside the test CA when the feed's key pairs are made.
  static constexpr std::span<const std::string_view> kStableKeys{};
  static constexpr std::span<const std::string_view> kDevKeys{};
  static const PageTlsException kExceptions[] = {
      {std::string_view(embedded::kTestServerPem, embedded::kTestServerPemSize), "127.0.0.1"},
  };
  static const BuildConfig config{
      .account_origin = "https://127.0.0.1:" VELLUMRY_TEXT(VELLUMRY_TEST_ACCOUNT_PORT),
      .tls_roots_pem = std::string_view(embedded::kTestCaPem, embedded::kTestCaPemSize),
      .page_tls_exceptions = kExceptions,
      .update_feed_url = "https://127.0.0.1:" VELLUMRY_TEXT(VELLUMRY_TEST_FEED_PORT) "/updates/",
      .update_dev_feed_url = "",
      .update_stable_keys = kStableKeys,
      .update_dev_keys = kDevKeys,
  };
  return config;
}

}  // namespace vellumry::net
