#pragma once
// How a copy that cannot update itself got here, told by where its executable lives, and
// the sentence telling its user how such a copy gets newer versions.
#include <filesystem>
#include <optional>
#include <string_view>

namespace vellumry::update {

enum class CopyOrigin { package, source, unknown };

// A package's executable lives in the folders package managers own (/usr but not /usr/local,
// /opt, /snap, /app); anywhere else it is a build of the sources. Unknown without a path.
CopyOrigin copy_origin(const std::optional<std::filesystem::path>& executable);

// How a copy of that origin is updated, as the settings show it.
std::string_view how_it_updates(CopyOrigin origin);

}  // namespace vellumry::update
