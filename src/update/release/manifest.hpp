#pragma once
// The signed release manifest: its signature check against the channel's keys and the
// rules that tie it to its channel, version, date and release folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "update/release/trust.hpp"

namespace vellumry::update {

inline constexpr std::size_t kMaxManifestBytes = 65'536;
inline constexpr std::uint64_t kMaxAssetBytes = 536'870'912;

struct ReleaseAsset {
  std::string url;
  std::uint64_t size = 0;
  std::string sha256;
};

struct ReleaseManifest {
  std::string version;
  std::string channel;
  ReleaseAsset exe;
  std::optional<ReleaseAsset> installer;
};

struct ManifestCheck {
  std::int64_t now_ms = 0;
  std::optional<std::string> floor;
  bool check_freshness = true;
};

// Milliseconds since 1970 by the system clock; 0 before 1970.
std::int64_t now_ms();
// A SHA-256 digest as written in manifests and jobs: 64 lower-case hexadecimal characters.
bool is_sha256_text(std::string_view text);

Result<ReleaseManifest> verify_signed_manifest(std::string_view bytes, std::string_view signature,
                                               const UpdateTrust& trust, std::string_view channel,
                                               const ManifestCheck& check);
Result<ReleaseManifest> validate_manifest(const Json& value, std::string_view channel, std::string_view base,
                                          const ManifestCheck& check);
// The text after `folder` in the address `value`.
Result<std::string> release_file_name(std::string_view folder, const Json& value);

}  // namespace vellumry::update
