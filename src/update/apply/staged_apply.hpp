#pragma once
// The apply of a loaded update job, portable or installed, in the apply process.
#include <filesystem>

#include "common/result.hpp"
#include "update/apply/apply_options.hpp"

namespace vellumry::update {

// Refuses unless the running executable is the job's verified payload and the target
// still holds the bytes the job was made for; then applies by the job's kind.
Status apply_loaded_update(const update::UpdateJob& job, const std::filesystem::path& executable,
                           const std::filesystem::path& data_dir, const ApplyOptions& options);

}  // namespace vellumry::update
