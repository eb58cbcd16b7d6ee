#include "update/apply/staged_apply.hpp"

#include "files/file_digest.hpp"
#include "files/path_compare.hpp"
#include "os/fs_query.hpp"
#include "update/apply/installed_apply.hpp"
#include "update/apply/interrupted_apply.hpp"
#include "update/apply/portable_apply.hpp"
#include "update/files/update_files.hpp"

namespace vellumry::update {
namespace {

// The running program's path is canonical (/proc/self/exe) while the job's may pass
// through a linked folder, so the two are compared as files.
bool names_same_file(const std::filesystem::path& running, const std::filesystem::path& other) {
  auto a = fs_query::path_info(running, /*follow_link=*/true);
  auto b = fs_query::path_info(other, /*follow_link=*/true);
  if (a && b) return a->same_file(*b);
  return same_path(running, other);
}

}  // namespace

Status apply_loaded_update(const update::UpdateJob& job, const std::filesystem::path& executable,
                           const std::filesystem::path& data_dir, const ApplyOptions& options) {
  if (!names_same_file(executable, job.payload)) {
    return fail("Only the verified staged executable may apply this update.");
  }
  // What a killed earlier apply left is finished or undone first: its staging copy would
  // block this one, and the target must be settled before it is checked.
  (void)recover_interrupted_apply(data_dir, RecoveringProcess{executable, std::nullopt, {}});
  if (auto len = update::update_file_len(job.target); !len) return fail(len.error());
  auto digest = file_sha256_hex(job.target);
  if (!digest) return fail(digest.error());
  if (digest->hex != job.old_hash) return fail("The installed executable changed after this update was prepared.");
  if (job.kind == update::InstallKind::installed) return apply_installed_update(job, data_dir, options);
  return apply_portable_update(job, data_dir, options);
}

}  // namespace vellumry::update
