#pragma once
// The settings compiled into an executable: where the account service and the update feed
// live, which roots HTTPS servers are checked against, and which certificates the page's
// web engine accepts besides the system's. The release program and the test program each
// link their own definition of build_config(); nothing read at run time changes it.
#include <chrono>
#include <span>
#include <string_view>

namespace vellumry::net {

// A certificate the page's web engine accepts for one host (the test program's fake servers).
struct PageTlsException {
  std::string_view certificate_pem;
  std::string_view host;
};

struct BuildConfig {
  // The account service origin in serialised form: "https://host[:port]", no path, no "/".
  std::string_view account_origin;
  // PEM bundle: the only roots the program's own HTTPS requests trust.
  std::string_view tls_roots_pem;
  std::span<const PageTlsException> page_tls_exceptions;
  // Update feed bases, each ending in "/"; an empty dev base means the stable one.
  std::string_view update_feed_url;
  std::string_view update_dev_feed_url;
  // Public keys that sign update manifests: standard base64 of the DER SubjectPublicKeyInfo.
  std::span<const std::string_view> update_stable_keys;
  std::span<const std::string_view> update_dev_keys;
  // The release this executable is (what the update feed is compared against).
  std::string_view version;
  // How long an update's apply waits for the new version to confirm its health.
  std::chrono::milliseconds update_health_limit{90'000};
  // The apply step at which the apply process kills itself: the test programs' way to
  // cut an apply short at every step in turn. Empty (never) in the release program.
  std::string_view update_apply_kill_step;
};

const BuildConfig& build_config();

}  // namespace vellumry::net
