#pragma once
// The apply of a portable copy: the verified executable is staged beside the target,
// swapped in once the old process ended, started, and put back when it does not
// confirm its health.
#include "common/result.hpp"
#include "update/apply/apply_options.hpp"

namespace vellumry::update {

// The job was loaded and checked against the running executable and the target. Each
// step is recorded in the data folder's apply journal until the apply ends.
Status apply_portable_update(const update::UpdateJob& job, const std::filesystem::path& data_dir,
                             const ApplyOptions& options);

// Copies the verified payload to `staging` (new, the target's mode, flushed) and checks
// the copy's digest; a copy this call created is removed again on failure.
Status stage_update_copy(const update::UpdateJob& job, const std::filesystem::path& staging,
                         const ApplyOptions& options);

// Writes result.json of the job folder whole.
Status write_update_result(const update::UpdateJob& job, const char* status);

}  // namespace vellumry::update
