#pragma once
// Release versions (MAJOR.MINOR.PATCH with an optional "-dev.N") and their order, and the
// restricted RFC 3339 UTC time of a release manifest.
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::update {

inline constexpr const char* kInvalidVersion = "Invalid release version.";

struct ReleaseVersion {
  std::uint32_t major = 0, minor = 0, patch = 0;
  std::optional<std::uint32_t> dev;
};

// One number: ASCII digits, no sign, no leading zero, at most 2,147,483,647.
std::optional<std::uint32_t> parse_version_number(std::string_view text);
Result<ReleaseVersion> parse_release_version(std::string_view text);
Result<bool> release_version_is_dev(std::string_view text);
// `a` against `b`; a dev version orders below its release.
Result<std::strong_ordering> compare_versions(std::string_view a, std::string_view b);
// Whether `a` is newer than `b`; nullopt when either does not parse.
std::optional<bool> version_newer(std::string_view a, std::string_view b);

// Milliseconds since 1970 of "YYYY-MM-DDTHH:MM[:SS[.F]]Z", or nullopt.
std::optional<std::int64_t> parse_rfc3339_ms(std::string_view text);

}  // namespace vellumry::update
