/*
 * Decides whether a started version came up, by polling its process and the report in the job
 * folder. health_confirmed makes one read and comparison; wait_for_health repeats it until a
 * match, the end of the process or the limit, and after a match checks the process once more.
 */
#include "update/apply/health_wait.hpp"

#include <thread>

#include "common/json.hpp"
#include "files/bounded_read.hpp"

namespace vellumry::update {
bool health_confirmed(const std::filesystem::path& job_folder, const std::string& id, const std::string& version,
                      const std::string& nonce) {
  auto report = read_json_bounded(job_folder / "healthy.json", 65536);
  if (!report || !report->is_object()) return false;
  // A missing member equals no string, so an incomplete report counts as none.
  return string_member(*report, "id") == id && string_member(*report, "version") == version &&
         string_member(*report, "nonce") == nonce;
}

HealthOutcome wait_for_health(process::StartedProcess& started, const update::UpdateJob& job,
                              const ApplyOptions& options) {
  auto deadline = std::chrono::steady_clock::now() + options.health_limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!started.running()) break;
    if (health_confirmed(job.folder, job.id, job.manifest.version, job.nonce)) {
      options.report("opened");
      std::this_thread::sleep_for(options.timings.health_settle);
      return started.running() ? HealthOutcome::confirmed : HealthOutcome::closed_after_report;
    }
    std::this_thread::sleep_for(options.timings.health_poll);
  }
  return HealthOutcome::not_confirmed;
}

}  // namespace vellumry::update
