// The release program's settings. Linked only into `vellumry`, never into the core library.
#include <cstddef>

#include "net/build_config.hpp"

namespace vellumry::net {
namespace embedded {
// Debian's public root bundle as it stood when the program was built.
extern const char kPublicRoots[];
extern const std::size_t kPublicRootsSize;
}  // namespace embedded

const BuildConfig& build_config() {
  // Release signing keys go here as they are made; with none, no update verifies.
  static constexpr std::span<const std::string_view> kStableKeys{};
  static constexpr std::span<const std::string_view> kDevKeys{};
  static const BuildConfig config{
      .account_origin = "https://accounts.vellumry.app",
      .tls_roots_pem = std::string_view(embedded::kPublicRoots, embedded::kPublicRootsSize),
      .page_tls_exceptions = {},
      .update_feed_url = "https://updates.vellumry.app/updates/",
      .update_dev_feed_url = "",
      .update_stable_keys = kStableKeys,
      .update_dev_keys = kDevKeys,
  };
  return config;
}

}  // namespace vellumry::net
