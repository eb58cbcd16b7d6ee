// The test program's settings: loopback services on fixed ports and the test CA as the
// only root. Linked into `vellumry-test` and the unit tests, never into `vellumry`.
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "net/build_config.hpp"

// The end-to-end update test builds a second test program that differs only in version.
#ifndef VELLUMRY_TEST_VERSION
#define VELLUMRY_TEST_VERSION "1.3.3"
#endif

#define VELLUMRY_TEXT_(x) #x
#define VELLUMRY_TEXT(x) VELLUMRY_TEXT_(x)

namespace vellumry::net {
namespace {

// The end-to-end rollback test shortens the apply's wait for the new version's health
// through this variable; only the test programs read it.
std::chrono::milliseconds health_limit() {
  constexpr std::chrono::milliseconds kDefault{90'000};
  const char* text = std::getenv("VELLUMRY_TEST_HEALTH_LIMIT_MS");
  if (!text || !*text) return kDefault;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return (*end == '\0' && value > 0) ? std::chrono::milliseconds(value) : kDefault;
}

// The end-to-end test of killed applies names the step to stop at through this variable.
std::string_view apply_kill_step() {
  const char* text = std::getenv("VELLUMRY_TEST_APPLY_KILL_AT");
  return text ? std::string_view(text) : std::string_view();
}

}  // namespace

namespace embedded {
extern const char kTestCaPem[];
extern const std::size_t kTestCaPemSize;
extern const char kTestServerPem[];
extern const std::size_t kTestServerPemSize;
}  // namespace embedded

const BuildConfig& build_config() {
  // Public halves of the test signing keys in tests/fixtures/update.
  static constexpr std::string_view kStableList[] = {
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEqnzDQoK99gf6o+"
      "yIwsTPwAgZGUuQXt5ZXxV8iZ4PpKtsh9Fgjdfe96o94XLssTGZGP3D7hT1EDyprt1pHglX0A==",
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEms9fKYboFTU9TqeFHS4XC3ERVe+"
      "0Hjb1Yz4Nw7f880y9PKdJMACOTOQgkVPRA7P9ieBUJSORCdP7zDZ03F2xFg==",
  };
  static constexpr std::string_view kDevList[] = {
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEuy3AU4USWn/"
      "cUZtbCroHHHXxWb0aUok0r2lHH1ChR++9zlRRDsZYrEbfh8UTdQvD7ND8r0lLMNxNqTk71ZANGg==",
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEBud2h1gDLa0o+6RPOHnZeecBZXrZ5v9FNCCUzkT2q6e8jGWmE2gE0b7Q5f5qGbr4qwj/"
      "5E5In6jda/DLifTweQ==",
  };
  static constexpr std::span<const std::string_view> kStableKeys{kStableList};
  static constexpr std::span<const std::string_view> kDevKeys{kDevList};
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
      .version = VELLUMRY_TEST_VERSION,
      .update_health_limit = health_limit(),
      .update_apply_kill_step = apply_kill_step(),
  };
  return config;
}

}  // namespace vellumry::net
