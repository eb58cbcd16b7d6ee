#include "main/startup_services.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/startup_report.hpp"
#include "update/job/job.hpp"
#include "update/release/trust.hpp"
#include "snapshot/before_native.hpp"
#include "vault/vault.hpp"

namespace vellumry {

Result<installed::StagedJob> load_staged_job(const std::filesystem::path& data_dir, const std::string& job_id,
                                             bool check_freshness) {
  auto trust = update::load_update_trust();
  if (!trust) return fail(trust.error());
  auto job = update::load_update_job(data_dir, job_id, *trust, check_freshness);
  if (!job) return fail(job.error());
  installed::StagedJob staged;
  staged.id = job->id;
  staged.version = job->manifest.version;
  staged.target = job->target;
  staged.old_hash = job->old_hash;
  staged.nonce = job->nonce;
  staged.old_pid = job->old_pid;
  staged.installed = job->kind == update::InstallKind::installed;
  staged.folder = job->folder;
  staged.payload = job->payload;
  staged.payload_sha256 = job->manifest.exe.sha256;
  staged.setup = job->setup;
  return staged;
}

void before_native_snapshot_thread(std::promise<void> started, std::filesystem::path data_dir,
                                   std::filesystem::path notebook_dir, SharedVault vault) {
  vault->with([&](vault::Vault&) { snapshot::run_before_native_snapshot(std::move(started), data_dir, notebook_dir); });
}

void sticky_tick_loop(SharedStickies stickies) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    stickies->with([](sticky::StickyStore& layout) { (void)sticky::save_sticky_notes(layout); });
  }
}

}  // namespace vellumry
