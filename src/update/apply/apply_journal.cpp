/*
 * Turns the state of a running apply into a JSON file and back, so that a later process can see
 * how far a killed apply got. ApplyJournalSteps fills a record once from the job and rewrites the
 * file at each step; the reader refuses the file unless its members have the expected form. Writer
 * and reader share their key names only by spelling, so a key changed in one must be changed in
 * the other.
 */
#include "update/apply/apply_journal.hpp"

#include <unistd.h>

#include <cerrno>

#include "common/json.hpp"
#include "files/atomic_write.hpp"
#include "os/file_ops.hpp"
#include "os/fs_query.hpp"
#include "update/files/update_files.hpp"
#include "update/job/job.hpp"
#include "update/release/manifest.hpp"

namespace vellumry::update {
namespace {

constexpr const char* kUnreadable = "The record of an interrupted update could not be read.";

}  // namespace

std::filesystem::path apply_journal_path(const std::filesystem::path& data_dir) {
  return data_dir / "updates" / "apply.json";
}

Status write_apply_journal(const std::filesystem::path& data_dir, const ApplyJournal& journal) {
  Json record{{"job", journal.job},          {"target", journal.target.string()},
              {"step", journal.step},        {"pid", journal.pid},
              {"version", journal.version},  {"oldHash", journal.old_hash},
              {"newHash", journal.new_hash}, {"nonce", journal.nonce}};
  // Written only for an installed apply; read_installed_part takes a missing member as a valid
  // journal without that part.
  if (journal.installed) {
    record["installed"] = Json{{"filesHash", journal.installed->files_hash},
                               {"registration", update::registration_record(journal.installed->registration)},
                               {"setupPid", journal.installed->setup_pid}};
  }
  return write_file_atomic(apply_journal_path(data_dir), record);
}

namespace {

std::optional<std::uint32_t> journal_process_id(const Json* value) {
  // Refuses out-of-range numbers instead of narrowing them: 4294967295 passes, but 4294967296
  // would narrow to 0, which as a setup pid means "not started". Negative numbers fail the
  // unsigned test.
  if (!value || !value->is_number_unsigned() || value->get<std::uint64_t>() > 0xFFFF'FFFFu) return std::nullopt;
  return value->get<std::uint32_t>();
}

// The installed apply's part, when the journal has one; false when it is there but not of its form.
bool read_installed_part(const Json& document, std::optional<InstalledJournal>& into) {
  const Json* part = member(document, "installed");
  if (!part) return true;
  if (!part->is_object()) return false;
  // Filled on the side and moved out at the end, so a part that fails a check leaves the caller's
  // optional as it was.
  InstalledJournal installed;
  auto files_hash = string_member(*part, "filesHash");
  const Json* registration = member(*part, "registration");
  auto setup_pid = journal_process_id(member(*part, "setupPid"));
  if (!files_hash || !update::is_sha256_text(*files_hash) || !registration || !registration->is_object() ||
      !setup_pid) {
    return false;
  }
  installed.files_hash = std::move(*files_hash);
  installed.registration = update::registration_from_record(*registration);
  installed.setup_pid = *setup_pid;
  into = std::move(installed);
  return true;
}

}  // namespace

Result<std::optional<ApplyJournal>> read_apply_journal(const std::filesystem::path& data_dir) {
  const auto path = apply_journal_path(data_dir);
  if (auto info = fs_query::path_info(path, /*follow_link=*/false); !info) {
    // ENOTDIR means a parent on the path is not a folder, so no journal can be there either. Other
    // errors, such as a denied access, are reported and not taken for "no journal".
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
  auto pid = journal_process_id(member(*document, "pid"));
  if (!text("job", journal.job) || !text("target", target) || !text("step", journal.step) ||
      !text("version", journal.version) || !text("oldHash", journal.old_hash) || !text("newHash", journal.new_hash) ||
      !text("nonce", journal.nonce) || !pid || !read_installed_part(*document, journal.installed)) {
    return fail(kUnreadable);
  }
  journal.target = target;
  journal.pid = *pid;
  // Having the members is not enough. A relative target, for one, would name a different file
  // depending on the working directory of the process that reads the journal.
  if (!update::is_job_id(journal.job) || !journal.target.is_absolute() || !update::is_sha256_text(journal.old_hash) ||
      !update::is_sha256_text(journal.new_hash)) {
    return fail(kUnreadable);
  }
  return std::optional<ApplyJournal>(std::move(journal));
}

void remove_apply_journal(const std::filesystem::path& data_dir) {
  const auto path = apply_journal_path(data_dir);
  // The file name is spelled here again and must stay the one in apply_journal_path. A folder that
  // cannot be opened leaves nothing to do.
  if (auto folder = file_ops::open_folder(path.parent_path())) (void)file_ops::unlink_in(*folder, "apply.json");
}

// Writes nothing yet; the file first appears with step(). The values are matched to ApplyJournal's
// fields by position, so reordering the struct's strings would still compile but mix up, say, the
// old and new hashes.
ApplyJournalSteps::ApplyJournalSteps(const std::filesystem::path& data_dir, const update::UpdateJob& job)
    : data_dir_(data_dir),
      record_{job.id,
              job.target,
              "",
              static_cast<std::uint32_t>(::getpid()),
              job.manifest.version,
              job.old_hash,
              job.manifest.exe.sha256,
              job.nonce,
              std::nullopt} {}

// Saves the whole record, so changes made through record() reach the disk only with the next call
// here.
Status ApplyJournalSteps::step(const char* name) {
  record_.step = name;
  return write_apply_journal(data_dir_, record_);
}

}  // namespace vellumry::update
