#pragma once
// The new version's side of the health handshake: healthy.json, written once the page
// of a freshly updated copy is up.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "common/result.hpp"
#include "update/job/job.hpp"

namespace vellumry::update {

// The installed kind's own confirmation (registration and the like).
using InstalledHealth = std::function<Status(const update::UpdateJob&, const std::filesystem::path& executable,
                                             const std::filesystem::path& data_dir)>;

Status acknowledge_update_health(const std::filesystem::path& data_dir, std::string_view id,
                                 const std::filesystem::path& executable, std::string_view running_version,
                                 const update::UpdateTrust& trust, std::uint32_t process_id,
                                 const InstalledHealth& installed_health);

}  // namespace vellumry::update
