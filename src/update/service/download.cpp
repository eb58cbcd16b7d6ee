// The download: the offered release verified again, its assets streamed into a new job
// folder with their size and SHA-256 checked, then the job described in job.json.
#include <cerrno>
#include <chrono>

#include "common/megabytes.hpp"
#include "common/utf8_text.hpp"
#include "crypto/sha256.hpp"
#include "crypto/uuid.hpp"
#include "files/atomic_write.hpp"
#include "files/file_digest.hpp"
#include "files/path_compare.hpp"
#include "os/file_ops.hpp"
#include "os/fs_remove_tree.hpp"
#include "os/fs_space.hpp"
#include "update/files/update_files.hpp"
#include "update/service/updater.hpp"

namespace vellumry::update {
namespace {

// Assets are programs, so their owner may run them; group and others get no access.
constexpr unsigned kExecutableMode = 0700;
using Progress = std::function<void(std::uint64_t)>;

// Changes ASCII letters only; it fits a label such as "Setup" into the middle of a sentence.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

Status create_file_with(const file_ops::Handle& folder, const std::string& name, std::string_view bytes) {
  auto file = file_ops::create_new_file(folder, name, 0666);
  if (!file) return fail(file.error().text());
  if (auto written = file_ops::write_all(*file, bytes); !written) return fail(written.error().text());
  // Close is checked too, because a write error may only show up there.
  if (auto closed = file->close(); !closed) return fail(closed.error().text());
  return {};
}

// Room for job.json and what else a job folder holds beside its assets.
constexpr std::uint64_t kJobSpareBytes = 1 << 20;

std::string no_room_text(std::uint64_t needed, std::uint64_t free) {
  return "There is not enough free space to download the update: it needs " + megabytes_text(needed, true) +
         " free, and the drive that holds Vellumry's data has " + megabytes_text(free, false) +
         ". Free some space and try again.";
}

// A write that failed: a full drive is told with the room the download needs, since the
// system's words alone ("No space left on device") say neither what nor how much.
Error write_failure(const file_ops::OsError& error, const std::filesystem::path& folder, std::uint64_t needed) {
  // An exhausted quota is told like a full drive. When the free space cannot be read, the system's
  // own words are used after all.
  if (error.code == ENOSPC || error.code == EDQUOT) {
    if (auto free = fs_space::available_bytes(folder)) return Error(no_room_text(needed, *free));
  }
  return Error(error.text());
}

Status progress_to(Updater& u, unsigned progress) {
  change_status(u, [&](StatusFields& s) { s.progress = progress; });
  return {};
}

}  // namespace

// Streams one asset to `name` in `folder` through `name`.part; the part file is removed
// whenever the download fails.
Status download_asset(Updater& u, const update::ReleaseAsset& asset, const file_ops::Handle& folder,
                      const std::filesystem::path& folder_path, const std::string& name, const std::string& label,
                      const Progress& progress) {
  const std::string part = name + ".part";
  // Stays empty until the answer's head is accepted, so it also tells the cleanup whether there is
  // a part file to remove.
  std::optional<file_ops::Handle> file;
  crypto::Sha256 digest;
  std::uint64_t received = 0;
  auto clock = std::chrono::steady_clock::now();
  FetchSink sink{[&](const FetchHead& head) -> Status {
                   if (head.status < 200 || head.status > 299) return fail(label + " download was refused.");
                   // An answer without a length is let through; the running limit and the final
                   // size check cover it.
                   if (head.length && *head.length != asset.size) return fail(label + " download size did not match.");
                   auto created = file_ops::create_new_file(folder, part, kExecutableMode);
                   if (!created) return fail(created.error().text());
                   file = std::move(*created);
                   return {};
                 },
                 [&](std::string_view piece) -> Status {
                   received += piece.size();
                   // Tested before the piece is hashed or written, so the part file never grows
                   // past the signed size.
                   if (received > asset.size) return fail(label + " download exceeded its signed size.");
                   digest.update(piece);
                   if (auto written = file_ops::write_all(*file, piece); !written) {
                     return fail(write_failure(written.error(), folder_path, asset.size));
                   }
                   const auto now = std::chrono::steady_clock::now();
                   // Reports at most about ten times a second. The last piece may go unreported,
                   // so callers set the final progress themselves.
                   if (now - clock > std::chrono::milliseconds(100)) {
                     clock = now;
                     progress(received);
                   }
                   return {};
                 }};
  // All steps after the sink is built return through this one lambda, so a failure at any of them
  // reaches the same cleanup.
  auto outcome = [&]() -> Status {
    if (auto fetched = u.settings.config.fetch(asset.url, sink); !fetched) return fail(fetched.error());
    // Covers a fetch that reports success without ever having passed a head to the sink.
    if (!file) return fail(label + " download was refused.");
    if (auto flushed = file_ops::flush(*file); !flushed)
      return fail(write_failure(flushed.error(), folder_path, asset.size));
    if (auto closed = file->close(); !closed) return fail(write_failure(closed.error(), folder_path, asset.size));
    // The size is compared first, so the digest is finished only for a body of the right length.
    if (received != asset.size || digest.finish_hex() != asset.sha256) {
      return fail("Downloaded " + lower(label) + " failed its SHA-256 check.");
    }
    // Renaming comes last: `name` appears only once the content has been flushed, closed and
    // matched to its signed size and digest.
    if (auto renamed = file_ops::rename_in(folder, part, name); !renamed) return fail(renamed.error().text());
    return {};
  }();
  if (!outcome && file) {
    // The handle is released before the part file is unlinked.
    file.reset();
    (void)file_ops::unlink_in(folder, part);
  }
  return outcome;
}

namespace {

// `made` is the job folder once it was created.
Result<update::ReleaseManifest> download_job(Updater& u, std::string& job_id,
                                             std::optional<std::filesystem::path>& made) {
  // The caller has checked that an offer exists; this reference is used until job.json is written.
  const auto& offered = *u.live.offered;
  // Time may have passed since the feed check, so the offer is verified again with the present
  // clock and floor. What follows uses this fresh result, not the offer's stored manifest.
  auto manifest = update::verify_signed_manifest(
      offered.bytes, offered.signature, u.settings.config.trust, offered.manifest.channel,
      update::ManifestCheck{u.settings.clock(), u.saved.floor(offered.manifest.channel), true});
  if (!manifest) return fail(manifest.error());
  auto target = update_target(u);
  if (!target) return fail(target.error());
  // Only success matters here; the length itself is not used.
  if (auto length = update::update_file_len(*target); !length) return fail(length.error());
  auto absolute_target = absolute_form(*target);
  if (!absolute_target) return fail("The application's path could not be made absolute.");
  // job.json records the target as text; a name that is not UTF-8 could not be read back.
  if (!is_valid_utf8(absolute_target->string())) {
    return fail("The application's folder name is not valid text, so this update cannot be recorded.");
  }
  auto id = crypto::new_uuid_v4();
  if (!id) return fail(id.error());
  auto folder_path = update::update_job_dir(u.settings.config.data_dir, *id);
  if (!folder_path) return fail(folder_path.error());
  auto folder = file_ops::create_folders(*folder_path);
  if (!folder) return fail(folder.error().text());
  // Set as soon as the folder exists, so that the caller can remove it after any later failure.
  made = *folder_path;

  const bool installed = u.settings.config.kind == update::InstallKind::installed;
  // A drive without room for the whole release is told before a byte is fetched.
  const std::uint64_t needed = manifest->exe.size + (installed && manifest->installer ? manifest->installer->size : 0) +
                               offered.bytes.size() + offered.signature.size() + kJobSpareBytes;
  // If the free space cannot be read the download goes ahead, and a full drive is then reported by
  // the failing write.
  if (auto free = fs_space::available_bytes(*folder_path); free && *free < needed) {
    return fail(no_room_text(needed, *free));
  }
  // An installed copy fetches two files, so the program fills 0 to 50 and setup the rest. With 30
  // of 40 MB received, the bar shows 30 * 50 / 40 = 37.
  const std::uint64_t share = installed ? 50 : 100;
  const auto exe_size = manifest->exe.size;
  auto payload =
      download_asset(u, manifest->exe, *folder, *folder_path, "payload.exe", "Update",
                     [&](std::uint64_t bytes) { progress_to(u, static_cast<unsigned>(bytes * share / exe_size)); });
  if (!payload) return fail(payload.error());
  // The bytes are stored exactly as received, because the signature covers them and not the parsed
  // values.
  if (auto ok = create_file_with(*folder, "manifest.json", offered.bytes); !ok) return fail(ok.error());
  if (auto ok = create_file_with(*folder, "manifest.json.sig", offered.signature); !ok) return fail(ok.error());
  // Taken from the program as it is now, before anything replaces it.
  auto old_hash = file_sha256_hex(*target);
  if (!old_hash) return fail(old_hash.error());
  if (installed) {
    if (auto checked = u.settings.verify_installation(*target, protected_folders(u)); !checked)
      return fail(checked.error());
    // The feed check offers an installed copy no release without setup; this test guards the
    // dereferences below.
    if (!manifest->installer) return fail("The release does not include Linux setup.");
    change_status(u, [](StatusFields& s) {
      s.progress = 50;
      s.message = "Downloading and checking Linux setup…";
    });
    const auto setup_size = manifest->installer->size;
    // Ends at 50 + 49 = 99; 100 is left for the moment the job is recorded and ready.
    auto setup = download_asset(
        u, *manifest->installer, *folder, *folder_path, "installer.exe", "Setup",
        [&](std::uint64_t bytes) { progress_to(u, static_cast<unsigned>(50 + bytes * 49 / setup_size)); });
    if (!setup) return fail(setup.error());
  }
  auto nonce = crypto::new_uuid_v4();
  if (!nonce) return fail(nonce.error());
  // The id and nonce come back in healthy.json when the new version confirms its start, which ties
  // that answer to this job.
  Json job{{"id", *id},
           {"kind", update::install_kind_name(u.settings.config.kind)},
           {"channel", manifest->channel},
           {"version", manifest->version},
           {"target", absolute_target->string()},
           {"oldHash", old_hash->hex},
           {"oldPid", u.settings.process_id},
           {"nonce", *nonce}};
  // Written last, so a folder that has job.json also has its checked assets, the manifest and the
  // signature.
  if (auto written = write_file_atomic(*folder_path / "job.json", job); !written) return fail(written.error());
  job_id = *id;
  return manifest;
}

}  // namespace

// Runs only from the available phase with an offer in hand; otherwise it changes nothing and
// returns the present status. The phase moves to downloading, then to ready or error.
Json download_update(Updater& u) {
  if (!u.settings.config.can_update || update_phase(u) != Phase::available || !u.live.offered)
    return update_status_json(u);
  change_status(u, [](StatusFields& s) {
    s.phase = Phase::downloading;
    s.progress = 0;
    s.message = "Downloading and checking the update…";
  });
  std::string job_id;
  std::optional<std::filesystem::path> made;
  auto manifest = download_job(u, job_id, made);
  if (!manifest) {
    // A job without job.json is never used again: its folder would only pile up.
    if (made) (void)fs_remove_tree::remove_folder_tree(*made);
    return set_update_phase(u, Phase::error, manifest.error());
  }
  // From here the saved state names the job. `staged` lets a later feed check that finds the same
  // version keep it ready instead of offering it anew.
  u.saved.pending = job_id;
  u.saved.queued = false;
  u.live.offered->staged = true;
  if (auto saved = save_update_state(u); !saved) return set_update_phase(u, Phase::error, saved.error());
  return change_status(u, [](StatusFields& s) {
    s.phase = Phase::ready;
    s.progress = 100;
    s.message = kReadyMessage;
  });
}

}  // namespace vellumry::update
