// Installing the staged job: the checks that it still belongs to this copy, the process
// id the apply waits for, and the start of the staged program in apply mode.
#include "files/atomic_write.hpp"
#include "files/file_digest.hpp"
#include "files/path_compare.hpp"
#include "update/files/update_files.hpp"
#include "update/service/updater.hpp"

namespace vellumry::update {

Status launch_pending_update(Updater& u, const std::function<Status()>& save) {
  auto job = update::load_update_job(u.settings.config.data_dir, *u.saved.pending, u.settings.config.trust,
                                     /*check_freshness=*/true);
  if (!job) return fail(job.error());
  auto target = update_target(u);
  if (!target) return fail(target.error());
  if (!same_file(job->target, *target) || job->kind != u.settings.config.kind) {
    return fail("The application moved. Check for updates again.");
  }
  if (u.settings.config.kind == update::InstallKind::installed) {
    if (auto installation = u.settings.verify_installation(*target, protected_folders(u)); !installation) {
      return fail(installation.error());
    }
  }
  auto digest = file_sha256_hex(*target);
  if (!digest) return fail(digest.error());
  if (digest->hex != job->old_hash) return fail("The installed executable changed. Check for updates again.");
  const auto job_file = job->folder / "job.json";
  auto document = update::read_update_json(job_file, update::kMaxJobFileBytes);
  if (!document) return fail(document.error());
  // The file was checked a moment ago; one replaced since by something that is not an
  // object is refused rather than rewritten.
  if (!document->is_object()) return fail("Invalid update transaction.");
  (*document)["oldPid"] = u.settings.process_id;
  if (auto written = write_file_atomic(job_file, *document); !written) return fail(written.error());
  if (auto saved = save(); !saved) return fail(saved.error());
  return u.settings.launch(job->payload, {"--vellumry-apply-update=" + job->id});
}

Json mark_installing(Updater& u) {
  u.saved.queued = false;
  (void)save_update_state(u);
  return set_update_phase(u, Phase::installing, kInstallingMessage);
}

}  // namespace vellumry::update
