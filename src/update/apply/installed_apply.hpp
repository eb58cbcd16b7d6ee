#pragma once
// The apply of an installed copy: a verified recovery copy of the installation folder,
// the new setup run silently over it, the new version started and checked, and on any
// failure the folder and its registration put back.
#include <filesystem>

#include "common/result.hpp"
#include "update/apply/apply_options.hpp"

namespace vellumry::update {

Status apply_installed_update(const update::UpdateJob& job, const std::filesystem::path& data_dir,
                              const ApplyOptions& options);

// In the new version, before it confirms its health: the running installation must be
// exactly the one the apply activated.
Status acknowledge_installed_health(const std::filesystem::path& job_folder, const std::filesystem::path& executable,
                                    const std::filesystem::path& data_dir, const std::string& running_version);

}  // namespace vellumry::update
