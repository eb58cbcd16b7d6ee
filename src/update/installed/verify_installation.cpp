/*
 * Accepts an installation in three steps: the shape and place of the path, then the identity in
 * the folder's marker, then the program file itself. The marker is read only once the folder is
 * known to be real and apart from the others, and the first failed step ends the check. Nothing is
 * written.
 */
#include "update/installed/verify_installation.hpp"

#include "common/json.hpp"
#include "files/path_compare.hpp"
#include "os/fs_query.hpp"
#include "update/files/update_files.hpp"
#include "update/installed/identity.hpp"

namespace vellumry::update {
namespace {

constexpr const char* kSeparate = "The installation must be separate from your notebook and profile.";

// JSON values equal in kind as well: the number 1 is not 1.0 and not "1".
bool same_json(const Json& a, const Json& b) {
  // Integers go first because the JSON library gives signed and unsigned ones different types,
  // which the type test below would call unequal. That test is still needed for 1 and 1.0, which
  // == alone treats as equal.
  if (a.is_number_integer() && b.is_number_integer()) return a.get<std::int64_t>() == b.get<std::int64_t>();
  return a.type() == b.type() && a == b;
}

}  // namespace

std::filesystem::path marker_path(const std::filesystem::path& folder) {
  return folder / "resources" / "vellumry-installed.json";
}

Result<std::filesystem::path> verify_installation(const std::filesystem::path& executable,
                                                  const std::vector<std::filesystem::path>& stay_apart) {
  if (!executable.is_absolute() || executable.filename() != kInstalledExecutableName) {
    return fail("Unexpected installed executable.");
  }
  std::filesystem::path folder = executable.parent_path();
  if (folder.empty() || folder == executable) return fail(kSeparate);
  auto info = fs_query::path_info(folder, /*follow_link=*/false);
  if (!info) return fail(info.error().text());
  if (info->kind != file_ops::FileKind::folder || folder == folder.root_path()) return fail(kSeparate);
  auto canonical = canonical_folder(folder);
  for (const auto& other : stay_apart) {
    if (other.empty()) continue;
    if (paths_overlap(canonical, canonical_folder(other))) return fail(kSeparate);
  }
  auto marker = update::read_update_json(marker_path(folder), 65536);
  if (!marker) return fail(marker.error());
  auto identity = parse_json_reporting(kInstallationIdentity);
  if (!identity) return fail(identity.error());
  // Just these three keys are compared, so a marker may carry more, such as the version that
  // install_copy adds.
  for (const char* key : {"schema", "appId", "guid"}) {
    const Json* found = marker->is_object() ? member(*marker, key) : nullptr;
    const Json* expected = member(*identity, key);
    if (!found || found->is_null() || !expected || !same_json(*found, *expected)) {
      return fail("Unrecognized Vellumry installation.");
    }
  }
  // The length itself is not used; the call is made for its error.
  auto length = update::update_file_len(executable);
  if (!length) return fail(length.error());
  return folder;
}

}  // namespace vellumry::update
