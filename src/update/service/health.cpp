/*
 * Confirms that an updated program has started as its job intended, and records this in the job
 * folder. The job is loaded and matched to the running version and file, then the installation is
 * verified, and only then is the answer written.
 */
#include "update/service/health.hpp"

#include "files/atomic_write.hpp"
#include "files/file_digest.hpp"
#include "files/path_compare.hpp"

namespace vellumry::update {

Status acknowledge_update_health(const std::filesystem::path& data_dir, std::string_view id,
                                 const std::filesystem::path& executable, std::string_view running_version,
                                 const update::UpdateTrust& trust, std::uint32_t process_id,
                                 const InstalledHealth& installed_health) {
  // Freshness is not asked for, so the manifest's age does not decide whether an update already in
  // place may report.
  auto job = update::load_update_job(data_dir, id, trust, /*check_freshness=*/false);
  if (!job) return fail(job.error());
  // The running program's own path arrives with links resolved, so the target is
  // compared by the file it names as well as by its text.
  if (job->manifest.version != running_version || !same_file(executable, job->target)) {
    return fail("Unexpected update health acknowledgement.");
  }
  if (job->kind == update::InstallKind::installed) {
    // An installed copy without a verifier is refused, not waved through.
    if (!installed_health) return fail("Installed update failed verification.");
    if (auto confirmed = installed_health(*job, executable, data_dir); !confirmed) return fail(confirmed.error());
  } else {
    auto digest = file_sha256_hex(executable);
    if (!digest) return fail(digest.error());
    if (digest->hex != job->manifest.exe.sha256) return fail("Installed update failed verification.");
  }
  // Written atomically, so a reader does not meet half an answer.
  return write_file_atomic(
      job->folder / "healthy.json",
      Json{{"id", job->id}, {"version", std::string(running_version)}, {"nonce", job->nonce}, {"pid", process_id}});
}

}  // namespace vellumry::update
