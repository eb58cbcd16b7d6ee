#include "update/apply/health_wait.hpp"

#include <thread>

#include "common/json.hpp"
#include "files/bounded_read.hpp"

namespace vellumry::installed {
namespace {

bool matches(const Json& report, const StagedJob& job) {
  if (!report.is_object()) return false;
  return string_member(report, "id") == job.id && string_member(report, "version") == job.version &&
         string_member(report, "nonce") == job.nonce;
}

}  // namespace

HealthOutcome wait_for_health(process::StartedProcess& started, const StagedJob& job, const ApplyOptions& options) {
  auto deadline = std::chrono::steady_clock::now() + options.health_limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!started.running()) break;
    auto report = read_json_bounded(job.folder / "healthy.json", 65536);
    if (report && matches(*report, job)) {
      options.report("opened");
      std::this_thread::sleep_for(options.timings.health_settle);
      return started.running() ? HealthOutcome::confirmed : HealthOutcome::closed_after_report;
    }
    std::this_thread::sleep_for(options.timings.health_poll);
  }
  return HealthOutcome::not_confirmed;
}

}  // namespace vellumry::installed
