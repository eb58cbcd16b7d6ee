#pragma once
// The apply's wait for the started new version to confirm its health in healthy.json.
#include <filesystem>
#include <string>

#include "platform/process.hpp"
#include "update/apply/apply_options.hpp"

namespace vellumry::update {

enum class HealthOutcome {
  confirmed,            // a matching report came and the process still ran after the settle time
  closed_after_report,  // a matching report came, then the process ended within the settle time
  not_confirmed,        // the limit passed, or the process ended, without a matching report
};

// Whether the job folder's healthy.json carries the job's id, version and nonce.
bool health_confirmed(const std::filesystem::path& job_folder, const std::string& id, const std::string& version,
                      const std::string& nonce);

// Polls until the options' health limit; reports "opened" on a matching report.
HealthOutcome wait_for_health(process::StartedProcess& started, const update::UpdateJob& job,
                              const ApplyOptions& options);

}  // namespace vellumry::update
