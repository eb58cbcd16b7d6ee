/*
 * Turns the bytes of a release manifest into a ReleaseManifest, or refuses them.
 * verify_signed_manifest checks the signature over the raw bytes first, and only then are they
 * parsed and handed to validate_manifest. That step ties the fields together: channel and version
 * fix the tag, the tag fixes the release folder, and the notes and asset URLs must lie in that
 * folder. The caller supplies the clock, the version floor and the choice of a freshness check
 * through ManifestCheck.
 */
#include "update/release/manifest.hpp"

#include <chrono>

#include "common/utf8_text.hpp"
#include "crypto/ecdsa_p256.hpp"
#include "update/release/version.hpp"

namespace vellumry::update {
namespace {

constexpr const char* kOutside = "Update file is outside its release folder.";
constexpr const char* kWrongTag = "Wrong release version or tag.";
constexpr const char* kNoMatch = "Update signature did not match a trusted key.";
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kFreshMs = 90 * kDayMs;

// Text of nothing but white space gives an empty view. The result points into the caller's text
// and must not outlive it.
std::string_view trim_white(std::string_view text) {
  constexpr std::string_view kWhite = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kWhite);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhite) - first + 1);
}

bool is_schema_one(const Json* value) { return value && value->is_number() && value->get<double>() == 1.0; }

// Allows 1 to 151 characters before ".exe". A slash is not among them, so an accepted name can't
// lead into a subfolder, and the first character can't be a dot.
bool valid_asset_name(std::string_view name) {
  if (name.size() < 5 || name.size() > 155 || !name.ends_with(".exe")) return false;
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (!alnum(name[0])) return false;
  for (char c : name.substr(0, name.size() - 4)) {
    if (!alnum(c) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

}  // namespace

// Upper-case digits are refused, which leaves each digest one spelling and lets matches_asset
// compare digests as text.
bool is_sha256_text(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

// Returns what follows the folder in the URL. That may be empty or hold further slashes, so
// callers must check the name themselves.
Result<std::string> release_file_name(std::string_view folder, const Json& value) {
  if (!value.is_string()) return fail("Invalid update URL.");
  const auto& text = value.get_ref<const std::string&>();
  auto url = parse_update_url(text);
  if (!url) return fail(url.error());
  if (!text.starts_with(folder)) return fail(kOutside);
  return text.substr(folder.size());
}

Result<ReleaseManifest> validate_manifest(const Json& value, std::string_view channel, std::string_view base,
                                          const ManifestCheck& check) {
  if (!value.is_object() || !is_schema_one(member(value, "schema")) || string_member(value, "channel") != channel) {
    return fail("Wrong update channel or schema.");
  }
  auto version = string_member(value, "version");
  if (!version) return fail(kInvalidVersion);
  auto is_dev = release_version_is_dev(*version);
  if (!is_dev) return fail(is_dev.error());
  // A dev version is accepted on the dev channel alone, and a release version is refused there.
  if (*is_dev != (channel == "dev")) return fail(kWrongTag);
  const std::string tag = "v" + *version;
  if (string_member(value, "tag") != tag) return fail(kWrongTag);
  // A version equal to the floor passes.
  if (check.floor) {
    auto order = compare_versions(*version, *check.floor);
    if (!order) return fail(order.error());
    if (*order == std::strong_ordering::less) return fail("Update is below the saved version floor.");
  }
  auto published_text = string_member(value, "published");
  auto published = published_text ? parse_rfc3339_ms(*published_text) : std::nullopt;
  if (!published) return fail("Invalid update date.");
  // With now at day 100, a date up to day 101 passes, which leaves room for clocks that differ.
  // Day 10 is the oldest accepted when freshness is checked, and without that check age does not
  // matter.
  if (*published > check.now_ms + kDayMs || (check.check_freshness && *published < check.now_ms - kFreshMs)) {
    return fail("Update feed is expired or dated in the future.");
  }
  // The closing slash matters for the prefix test: without it, the folder of v1.2.1 would also
  // match that of v1.2.10.
  const std::string folder = std::string(base) + (channel == "dev" ? "dev" : "releases") + "/" + tag + "/";
  const Json* notes = member(value, "notesUrl");
  // A missing URL is passed on as JSON null, which release_file_name refuses like any other value
  // that is not a string.
  auto notes_name = release_file_name(folder, notes ? *notes : Json());
  if (!notes_name) return fail(notes_name.error());
  if (*notes_name != "notes.txt") return fail(kOutside);
  const Json* assets = member(value, "assets");
  if (!assets || !assets->is_object()) return fail("Update executable is missing.");
  ReleaseManifest manifest{*version, std::string(channel), {}, std::nullopt};
  bool have_exe = false;
  // One unknown or malformed asset refuses the whole manifest. An "exeFramework" entry has to pass
  // the same checks but is not kept in the result.
  for (const auto& [name, asset] : assets->items()) {
    if ((name != "exe" && name != "installer" && name != "exeFramework") || !asset.is_object()) {
      return fail("Invalid update asset.");
    }
    const Json* url = member(asset, "url");
    auto file = release_file_name(folder, url ? *url : Json());
    if (!file) return fail(file.error());
    if (!valid_asset_name(*file)) return fail(kOutside);
    const Json* size = member(asset, "size");
    auto digest = string_member(asset, "sha256");
    if (!size || !size->is_number_integer() || !digest || !is_sha256_text(*digest)) {
      return fail("Invalid update size or hash.");
    }
    // A negative size read as unsigned would turn into a huge number, so it is mapped to 0 first.
    // Thus -5 becomes 0 and fails the lower bound below, as a plain 0 does.
    const bool positive = size->is_number_unsigned() || size->get<std::int64_t>() > 0;
    const std::uint64_t bytes = positive ? size->get<std::uint64_t>() : 0;
    if (bytes < 1 || bytes > kMaxAssetBytes) return fail("Invalid update size or hash.");
    ReleaseAsset kept{folder + *file, bytes, *digest};
    if (name == "exe") {
      manifest.exe = std::move(kept);
      have_exe = true;
    } else if (name == "installer") {
      manifest.installer = std::move(kept);
    }
  }
  if (!have_exe) return fail("Update executable is missing.");
  return manifest;
}

Result<ReleaseManifest> verify_signed_manifest(std::string_view bytes, std::string_view signature,
                                               const UpdateTrust& trust, std::string_view channel,
                                               const ManifestCheck& check) {
  if (bytes.empty() || bytes.size() > kMaxManifestBytes) return fail("Invalid update manifest size.");
  auto raw = decode_strict_base64(trim_white(signature), true);
  // From here to the key check, failures carry the kind not_genuine, so a caller can tell a bad
  // signature from a bad size or bad content.
  if (!raw) return fail(ErrorKind::not_genuine, raw.error().text());
  if (!crypto::p256_signature_in_range(*raw)) return fail(ErrorKind::not_genuine, kNoMatch);
  bool verified = false;
  // One matching key of the channel is enough, so a channel can have several keys at once.
  for (const auto& key : trust.keys_for(channel)) {
    if (key.key.verifies(bytes, *raw)) {
      verified = true;
      break;
    }
  }
  if (!verified) return fail(ErrorKind::not_genuine, kNoMatch);
  if (!is_valid_utf8(bytes)) return fail("Invalid signed update manifest.");
  auto value = parse_json(bytes);
  if (!value) return fail("Invalid signed update manifest.");
  return validate_manifest(*value, channel, trust.base_for(channel), check);
}

}  // namespace vellumry::update
