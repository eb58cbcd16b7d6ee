#include "update/apply/apply_journal.hpp"

#include <cerrno>

#include "common/json.hpp"
#include "files/atomic_write.hpp"
#include "os/file_ops.hpp"
#include "os/fs_query.hpp"
#include "update/files/update_files.hpp"
#include "update/job/job.hpp"
#include "update/release/manifest.hpp"

namespace vellumry::apply {
namespace {

constexpr const char* kUnreadable = "The record of an interrupted update could not be read.";

}  // namespace

std::filesystem::path apply_journal_path(const std::filesystem::path& data_dir) {
  return data_dir / "updates" / "apply.json";
}

Status write_apply_journal(const std::filesystem::path& data_dir, const ApplyJournal& journal) {
  return write_file_atomic(apply_journal_path(data_dir), Json{{"job", journal.job},
                                                              {"target", journal.target.string()},
                                                              {"step", journal.step},
                                                              {"pid", journal.pid},
                                                              {"version", journal.version},
                                                              {"oldHash", journal.old_hash},
                                                              {"newHash", journal.new_hash},
                                                              {"nonce", journal.nonce}});
}

Result<std::optional<ApplyJournal>> read_apply_journal(const std::filesystem::path& data_dir) {
  const auto path = apply_journal_path(data_dir);
  if (auto info = fs_query::path_info(path, /*follow_link=*/false); !info) {
    if (info.error().code == ENOENT || info.error().code == ENOTDIR) return std::optional<ApplyJournal>();
    return fail(info.error().text());
  }
  auto document = update::read_update_json(path, update::kMaxJobFileBytes);
  if (!document || !document->is_object()) return fail(kUnreadable);
  ApplyJournal journal;
  auto text = [&](const char* key, std::string& into) {
    auto value = string_member(*document, key);
    if (value) into = std::move(*value);
    return value.has_value();
  };
  std::string target;
  const Json* pid = member(*document, "pid");
  if (!text("job", journal.job) || !text("target", target) || !text("step", journal.step) ||
      !text("version", journal.version) || !text("oldHash", journal.old_hash) || !text("newHash", journal.new_hash) ||
      !text("nonce", journal.nonce) || !pid || !pid->is_number_unsigned() || pid->get<std::uint64_t>() > 0xFFFF'FFFFu) {
    return fail(kUnreadable);
  }
  journal.target = target;
  journal.pid = pid->get<std::uint32_t>();
  if (!update::is_job_id(journal.job) || !journal.target.is_absolute() || !update::is_sha256_text(journal.old_hash) ||
      !update::is_sha256_text(journal.new_hash)) {
    return fail(kUnreadable);
  }
  return std::optional<ApplyJournal>(std::move(journal));
}

void remove_apply_journal(const std::filesystem::path& data_dir) {
  const auto path = apply_journal_path(data_dir);
  if (auto folder = file_ops::open_folder(path.parent_path())) (void)file_ops::unlink_in(*folder, "apply.json");
}

}  // namespace vellumry::apply
