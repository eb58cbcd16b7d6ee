#include "update/apply/health_wait.hpp"

#include <thread>

#include "common/json.hpp"
#include "files/bounded_read.hpp"

namespace vellumry::apply {
namespace {

bool matches(const Json& report, const update::UpdateJob& job) {
  if (!report.is_object()) return false;
  return string_member(report, "id") == job.id && string_member(report, "version") == job.manifest.version &&
         string_member(report, "nonce") == job.nonce;
}

}  // namespace

HealthOutcome wait_for_health(process::StartedProcess& started, const update::UpdateJob& job,
                              const ApplyOptions& options) {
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

}  // namespace vellumry::apply
