/*
 * Sorts an executable's path into an origin by comparing it with fixed folders, then maps that
 * origin to a fixed sentence. Only the path's text is used; the disk is not consulted.
 */
#include "update/installed/copy_origin.hpp"

#include <array>

namespace vellumry::update {

namespace {

constexpr std::string_view kPackageUpdates =
    "This copy was installed by a package manager: update it with that package manager, or install "
    "Vellumry with vellumry-setup to receive verified updates.";
constexpr std::string_view kSourceUpdates =
    "This copy was built from source and does not update itself: build it again from newer sources, "
    "or install Vellumry with vellumry-setup to receive verified updates.";
constexpr std::string_view kUnknownUpdates =
    "This copy does not update itself. Install Vellumry with vellumry-setup to receive verified updates.";

// Compares whole components, so "/usr/localx/a" is not under "/usr/local". The final test asks for
// at least one component more, so the folder itself does not count as lying inside it.
bool starts_with(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto part = path.begin();
  for (const auto& wanted : folder) {
    if (part == path.end() || *part != wanted) return false;
    ++part;
  }
  return part != path.end();
}

}  // namespace

CopyOrigin copy_origin(const std::optional<std::filesystem::path>& executable) {
  if (!executable || !executable->is_absolute()) return CopyOrigin::unknown;
  const auto path = executable->lexically_normal();
  // Where `make install` and the like put what they build from source.
  if (starts_with(path, "/usr/local")) return CopyOrigin::source;
  // "/usr/local" also lies under "/usr", so its test has to stay ahead of this loop, or source
  // builds there would be answered as packages.
  static const std::array<std::filesystem::path, 4> kPackageFolders{"/usr", "/opt", "/snap", "/app"};
  for (const auto& folder : kPackageFolders) {
    if (starts_with(path, folder)) return CopyOrigin::package;
  }
  return CopyOrigin::source;
}

std::string_view how_it_updates(CopyOrigin origin) {
  switch (origin) {
    case CopyOrigin::package: return kPackageUpdates;
    case CopyOrigin::source: return kSourceUpdates;
    case CopyOrigin::unknown: return kUnknownUpdates;
  }
  // Reached only by a value outside the enumerators.
  return kUnknownUpdates;
}

}  // namespace vellumry::update
