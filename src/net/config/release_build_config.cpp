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
  // Public halves of the release signing keys (active and spare per channel); the
  // private halves never enter the repository (scripts/make-update-keys.sh makes a set).
  static constexpr std::string_view kStableList[] = {
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAECsXyq35RrW12iYWrN6/tLCnQe11zkuuAJO5fthL/WtYQOaUO00h/"
      "en2KMa2yaih1zCWo8fZMPkoFwSfdVKk+KQ==",
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEQ1k/"
      "+YM7rEvX5zrEY4g3pDRFXKDlRpvTyHUyLjgL7rRCCRC3vl5EBZhEux2ZOUzGDOntmFeBOFTsA2PZjYpU5Q==",
  };
  static constexpr std::string_view kDevList[] = {
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE7FXrsBi/"
      "YyB3zvvllaUKKU+HR+bBi2WuOfdfTEa5vCrmaM+2rLJyiPXIf9hafAqdVph8MIaVPwkGPI4tzJfiaw==",
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAElzjinz+5F4quUrAig586/qiIWOhjlV43l29zkBUKaY/"
      "J6197pE1NNqS2bw3FsJpxjd9QmLaM6MZZQgfpVIcrHQ==",
  };
  static constexpr std::span<const std::string_view> kStableKeys{kStableList};
  static constexpr std::span<const std::string_view> kDevKeys{kDevList};
  static const BuildConfig config{
      .account_origin = "https://accounts.vellumry.app",
      .tls_roots_pem = std::string_view(embedded::kPublicRoots, embedded::kPublicRootsSize),
      .page_tls_exceptions = {},
      .update_feed_url = "https://updates.vellumry.app/updates/",
      .update_dev_feed_url = "",
      .update_stable_keys = kStableKeys,
      .update_dev_keys = kDevKeys,
      .version = "1.3.3",
  };
  return config;
}

}  // namespace vellumry::net
