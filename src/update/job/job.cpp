/*
 * Rebuilds an update job from its folder, each check resting on the one before. The id gives the
 * folder, and job.json there names the channel. The channel selects the keys that the manifest's
 * signature is checked with, and the verified manifest supplies the size and hash that the payload
 * and the setup must have. The first mismatch ends the load, so a returned UpdateJob has passed
 * all of these checks.
 */
#include "update/job/job.hpp"

#include "common/hex_digit.hpp"
#include "common/json.hpp"
#include "common/utf8_text.hpp"
#include "common/uuid_text.hpp"
#include "files/bounded_read.hpp"
#include "files/file_digest.hpp"
#include "update/files/update_files.hpp"

namespace vellumry::update {
namespace {

constexpr const char* kBadTransaction = "Invalid update transaction.";

// Looser than is_job_id: hyphens may stand anywhere, and no version or variant digit is required.
bool nonce_form(const std::string& text) {
  if (text.size() != 36) return false;
  for (char c : text) {
    if (!is_hex_digit(c) && c != '-') return false;
  }
  return true;
}

// Gives nothing for a missing, fractional, zero or negative value, or for one above 2,147,483,647.
// Signed and unsigned numbers are read in their own types, so the range is tested before the value
// is narrowed to 32 bits.
std::optional<std::uint32_t> process_id(const Json* value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto id = value->get<std::uint64_t>();
    if (id < 1 || id > 2'147'483'647ULL) return std::nullopt;
    return static_cast<std::uint32_t>(id);
  }
  const auto id = value->get<std::int64_t>();
  if (id < 1 || id > 2'147'483'647LL) return std::nullopt;
  return static_cast<std::uint32_t>(id);
}

// The cap is applied twice, to the length reported first and again during the read, since the file
// can change in between. Either way the caller gets the same size message.
Result<std::string> read_small_file(const std::filesystem::path& path, std::uint64_t cap) {
  auto length = update_file_len(path);
  if (!length) return fail(length.error());
  if (*length > cap) return fail("Invalid update metadata size.");
  auto bytes = read_regular_file(path, cap, /*follow_link=*/false);
  if (!bytes) {
    if (bytes.error().kind() == ErrorKind::too_large) return fail("Invalid update metadata size.");
    if (bytes.error().kind() == ErrorKind::not_regular) return fail("Invalid update state.");
    return fail(bytes.error());
  }
  return std::move(*bytes);
}

// Size and hash must both agree with the manifest. The size compared is the count of bytes that
// were hashed, not the length asked for first, so both describe the same read.
Status matches_asset(const std::filesystem::path& path, const ReleaseAsset& asset, const char* mismatch) {
  auto length = update_file_len(path);
  if (!length) return fail(length.error());
  auto digest = file_sha256_hex(path);
  if (!digest) return fail(digest.error());
  if (digest->hex != asset.sha256 || digest->bytes != asset.size) return fail(mismatch);
  return {};
}

}  // namespace

std::string_view install_kind_name(InstallKind kind) {
  return kind == InstallKind::installed ? "installed" : "portable";
}

// The form is checked first, so the fixed positions read afterwards exist. In
// 123e4567-e89b-42d3-a456-426614174000, position 14 holds the version digit 4 and position 19 the
// variant a, so it passes.
bool is_job_id(std::string_view id) {
  if (!is_uuid_text(id)) return false;
  const char variant = id[19];
  return id[14] == '4' &&
         (variant == '8' || variant == '9' || variant == 'a' || variant == 'b' || variant == 'A' || variant == 'B');
}

// The id becomes a folder name, so its form is checked before it is joined; a separator or ".."
// can't get into the path.
Result<std::filesystem::path> update_job_dir(const std::filesystem::path& data_dir, std::string_view id) {
  if (!is_job_id(id)) return fail("Invalid update job.");
  return data_dir / "updates" / std::string(id);
}

Result<UpdateJob> load_update_job(const std::filesystem::path& data_dir, std::string_view id, const UpdateTrust& trust,
                                  bool check_freshness) {
  auto folder = update_job_dir(data_dir, id);
  if (!folder) return fail(folder.error());
  auto document = read_update_json(*folder / "job.json", kMaxJobFileBytes);
  if (!document) return fail(document.error());
  if (!document->is_object()) return fail(kBadTransaction);
  const Json& job = *document;
  auto channel = string_member(job, "channel");
  auto target = string_member(job, "target");
  auto old_hash = string_member(job, "oldHash");
  auto nonce = string_member(job, "nonce");
  auto old_pid = process_id(member(job, "oldPid"));
  // The id stored in the document must equal the one asked for, so a job.json copied from another
  // job's folder is refused.
  if (!channel || (*channel != "stable" && *channel != "dev") || !target || !old_hash || !nonce || !old_pid ||
      string_member(job, "id") != id || !std::filesystem::path(*target).is_absolute() || !is_sha256_text(*old_hash) ||
      !nonce_form(*nonce)) {
    return fail(kBadTransaction);
  }
  InstallKind kind = InstallKind::portable;
  // A missing, null or empty kind counts as portable; other unknown text is an error.
  if (const Json* kind_value = member(job, "kind"); kind_value && !kind_value->is_null()) {
    if (!kind_value->is_string()) return fail("Invalid installation kind.");
    const auto& text = kind_value->get_ref<const std::string&>();
    if (text == "installed") {
      kind = InstallKind::installed;
    } else if (!text.empty() && text != "portable") {
      return fail("Invalid installation kind.");
    }
  }
  // Both files are read into memory once, and the signature check and the parsing work on those
  // same bytes.
  auto manifest_bytes = read_small_file(*folder / "manifest.json", kMaxManifestBytes);
  if (!manifest_bytes) return fail(manifest_bytes.error());
  auto signature = read_small_file(*folder / "manifest.json.sig", kMaxSignatureBytes);
  if (!signature) return fail(signature.error());
  if (!is_valid_utf8(*signature)) return fail("stream did not contain valid UTF-8");
  // No version floor is passed, so an older version is not refused at this point.
  auto manifest = verify_signed_manifest(*manifest_bytes, *signature, trust, *channel,
                                         ManifestCheck{now_ms(), std::nullopt, check_freshness});
  if (!manifest) return fail(manifest.error());
  // The signature does not cover job.json, so its version has to repeat the signed one.
  if (string_member(job, "version") != manifest->version) return fail("Update job version mismatch.");
  const auto payload = *folder / "payload.exe";
  if (auto ok = matches_asset(payload, manifest->exe, "Downloaded update failed its integrity check."); !ok) {
    return fail(ok.error());
  }
  std::optional<std::filesystem::path> setup;
  // A portable job skips this block and leaves `setup` empty. An installed one needs an installer
  // in the manifest, which validate_manifest itself treats as optional.
  if (kind == InstallKind::installed) {
    if (std::filesystem::path(*target).filename() != update::kInstalledExecutableName || !manifest->installer) {
      return fail("The installed update is missing its signed setup.");
    }
    setup = *folder / "installer.exe";
    if (auto ok = matches_asset(*setup, *manifest->installer, "Downloaded setup failed its integrity check."); !ok) {
      return fail(ok.error());
    }
  }
  // The manifest is moved out here, after the last check that reads its assets.
  return UpdateJob{std::string(id), *target, std::move(*manifest), *old_hash, *nonce, *old_pid, kind, *channel, *folder,
                   payload,         setup};
}

}  // namespace vellumry::update
