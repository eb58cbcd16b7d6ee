/*
 * Keeps one copy of the notebook in the data folder, with a JSON record of its fate that decides
 * what the next start does. take_before_native_snapshot clears old partial folders, reads the
 * record and, unless its status settles the matter, runs attempt_copy and writes the outcome. The
 * copy is built in a uniquely named partial folder and then renamed, so this code gives it its
 * final name only after write_snapshot has succeeded. Errors during an attempt become a "failed"
 * outcome, whose count limits how many later starts try again.
 */
#include "snapshot/before_native.hpp"

#include <cerrno>
#include <chrono>
#include <limits>

#include "common/utf8_text.hpp"
#include "crypto/uuid.hpp"
#include "files/atomic_write.hpp"
#include "files/bounded_read.hpp"
#include "location/notebook_location.hpp"
#include "os/file_ops.hpp"
#include "os/fs_folder_ops.hpp"
#include "os/fs_listing.hpp"
#include "os/fs_query.hpp"
#include "os/fs_remove_tree.hpp"
#include "os/fs_space.hpp"
#include "snapshot/snapshot_listing.hpp"
#include "snapshot/snapshot_writer.hpp"
#include "vault/encrypted/plaintext_files.hpp"

namespace vellumry::snapshot {
namespace {

namespace ops = file_ops;

constexpr const char* kCopyName = "before-native";
constexpr const char* kRecordName = "before-native.json";
// clear_stale_partials finds leftovers by this prefix. The finished copy's name does not start
// with it, so the sweep passes that copy over.
constexpr std::string_view kPartialPrefix = "before-native.partial-";

// Stops at the largest value instead of wrapping, so that a huge sum still compares as too large
// rather than slipping under a limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Signed overflow would be undefined, and createdAt comes from a file that may hold any integer.
// The sign of b tells the direction: the largest value minus -1 stays at the maximum, the smallest
// minus 1 at the minimum.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// "attempts": a non-negative JSON integer, else 0.
std::uint64_t attempts_of(const Json& record) {
  const Json* value = record.is_object() ? member(record, "attempts") : nullptr;
  if (!value) return 0;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
  return 0;
}

// "createdAt": a JSON integer that fits 64 signed bits, else 0.
std::int64_t created_at_of(const Json& record) {
  // The record must be an object, which is not checked here as it is in attempts_of. The caller
  // has already found a "complete" status in it, which a null record cannot have.
  const Json* value = member(record, "createdAt");
  if (!value) return 0;
  if (value->is_number_unsigned()) {
    const std::uint64_t number = value->get<std::uint64_t>();
    return number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(number)
               : 0;
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return 0;
}

bool is_true(const Json& record, std::string_view key) {
  const Json* value = member(record, key);
  return value && value->is_boolean() && value->get<bool>();
}

// A folder itself, not a link to one.
bool is_folder(const std::filesystem::path& path) {
  auto info = fs_query::path_info(path, /*follow_link=*/false);
  return info && info->kind == ops::FileKind::folder;
}

// Opens (creating when needed) the data folder's "backups", private to the user.
Result<ops::Handle> open_backups(const std::filesystem::path& data_dir) {
  auto data = ops::create_folders(data_dir);
  if (!data) return fail(data.error().text());
  // An entry that exists already is no error at this point; the mode change and the open below
  // then act on it.
  if (auto made = fs_folder_ops::create_new_folder_in(*data, "backups", 0700); !made && made.error().code != EEXIST) {
    return fail(made.error().text());
  }
  // A folder made earlier with wider permissions is narrowed; a link there is refused.
  if (auto narrowed = fs_folder_ops::set_folder_mode_in(*data, "backups", 0700); !narrowed) {
    return fail(narrowed.error().text());
  }
  auto backups = fs_listing::open_child_folder(*data, "backups");
  if (!backups) return fail(backups.error().text());
  return std::move(*backups);
}

void write_record(const std::filesystem::path& data_dir, const Json& record) {
  // The record is advisory: a failed write leaves the next start to decide again.
  (void)open_backups(data_dir);
  (void)write_file_atomic(backups_folder(data_dir) / kRecordName, record);
}

// Removes partial folders left by starts that ended before their rename. It is best effort: a
// missing or unreadable backups folder just ends the sweep.
void clear_stale_partials(const std::filesystem::path& backups, std::int64_t now_ms) {
  auto folder = fs_listing::open_folder(backups);
  if (!folder) return;
  auto entries = fs_listing::list_entries(*folder);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!entry.name.starts_with(kPartialPrefix) || entry.kind != ops::FileKind::folder) continue;
    // Only folders more than 600000 ms (ten minutes) old go, since a younger one may still be in
    // use. A modification time in the future gives a negative age, so that folder stays too.
    if (saturating_sub(now_ms, entry.modified_ms) <= kStalePartialMs) continue;
    (void)remove_snapshot_folder(backups / entry.name);
  }
}

// The count goes up from the one read at the start of this run, so a first failure records 1. The
// caller compares it with max_attempts on later starts.
Json failed_attempt(std::uint64_t attempts_read, std::string message) {
  Json outcome = Json::object();
  outcome["status"] = "failed";
  outcome["attempts"] = saturating_add(attempts_read, 1);
  outcome["message"] = std::move(message);
  return outcome;
}

// The counts are those of the listing made before the copy, not of what was written.
Json counted(bool encrypted, std::uint64_t files, std::uint64_t bytes, const char* status) {
  Json outcome = Json::object();
  outcome["encrypted"] = encrypted;
  outcome["files"] = files;
  outcome["bytes"] = bytes;
  outcome["status"] = status;
  return outcome;
}

// Holds references to the caller's arguments, so it must not outlive the call it is built for.
struct Attempt {
  const std::filesystem::path& data_dir;
  const std::filesystem::path& notebook;
  const std::string& version;
  std::int64_t now_ms;
  const SnapshotLimits& limits;
  const SnapshotServices& services;
  std::uint64_t attempts_read;
};

// The outcome object of one copy attempt (step 4 of a run).
Json attempt_copy(const Attempt& run) {
  // Read before the listing, so that time measured from here includes the listing and the checks,
  // not just the writing.
  const auto started = run.services.monotonic_now();
  const std::filesystem::path backups = backups_folder(run.data_dir);
  const std::filesystem::path& notebook = run.notebook;
  // With one folder inside the other, the copy would land in the notebook it is reading, or the
  // notebook would lie among the backups. The check comes before anything is created, and
  // "skipped" is final: later starts do not try again.
  if (!notebook.is_absolute() || location::same_folder(notebook, backups) ||
      location::folder_contains(notebook, backups) || location::folder_contains(backups, notebook)) {
    Json outcome = Json::object();
    outcome["status"] = "skipped";
    outcome["message"] = kOverlap;
    return outcome;
  }
  const std::filesystem::path copy = backups / kCopyName;
  // A copy in place is never replaced; its record is rebuilt from its manifest.
  if (is_folder(copy)) return complete_snapshot_status(copy);

  auto encrypted = vault::is_notebook_encrypted_at(notebook);
  if (!encrypted) return failed_attempt(run.attempts_read, encrypted.error());
  auto files = list_snapshot_files(notebook, *encrypted);
  if (!files) return failed_attempt(run.attempts_read, files.error());
  std::uint64_t total = 0;
  for (const auto& file : *files) total = saturating_add(total, file.size);
  const std::uint64_t count = files->size();
  if (count == 0) return counted(*encrypted, 0, 0, "empty");
  // Reaching a limit exactly is still allowed. The sizes come from the listing, so an oversized
  // notebook is turned away before a partial folder is made.
  if (count > run.limits.max_files || total > run.limits.max_bytes) {
    Json outcome = counted(*encrypted, count, total, "skipped");
    outcome["message"] = kTooLarge;
    return outcome;
  }

  auto backups_handle = open_backups(run.data_dir);
  if (!backups_handle) return failed_attempt(run.attempts_read, backups_handle.error());
  auto free = run.services.free_space(backups);
  if (!free) return failed_attempt(run.attempts_read, free.error());
  // The margin is asked for on top of the copy: with the default 512 MiB, a 100 MiB notebook needs
  // 612 MiB free. Unlike a notebook that is too large, this counts as a failure, because a later
  // start may find more room.
  if (*free < saturating_add(total, run.limits.free_space_margin)) {
    return failed_attempt(run.attempts_read, kNotEnoughSpace);
  }

  auto uuid = crypto::new_uuid_v4();
  if (!uuid) return failed_attempt(run.attempts_read, uuid.error());
  const std::string partial_name = std::string(kPartialPrefix) + *uuid;
  const std::filesystem::path partial = backups / partial_name;
  if (auto made = fs_folder_ops::create_new_folder_in(*backups_handle, partial_name, 0700); !made) {
    return failed_attempt(run.attempts_read, made.error().text());
  }
  const SnapshotRequest request{*files, started, run.limits, notebook, partial, run.version, run.now_ms, *encrypted};
  // The partial folder is removed on failure, so that a retry, which picks a new name, does not
  // leave another one behind.
  if (auto written = write_snapshot(request, run.services.monotonic_now); !written) {
    (void)remove_snapshot_folder(partial);
    return failed_attempt(run.attempts_read, written.error());
  }
  // Publishes the copy. Without replacing, the rename fails if something already has the final
  // name, so an existing copy is not overwritten.
  auto renamed = ops::rename_in(*backups_handle, partial_name, kCopyName, /*replace=*/false);
  if (renamed) return counted(*encrypted, count, total, "complete");
  (void)remove_snapshot_folder(partial);
  // Another start may have published its copy meanwhile; that copy is the one kept.
  if (is_folder(copy)) return complete_snapshot_status(copy);
  return failed_attempt(run.attempts_read, renamed.error().text());
}

}  // namespace

std::filesystem::path backups_folder(const std::filesystem::path& data_dir) { return data_dir / "backups"; }

// Gives a fixed message in place of the system's own error, and attempt_copy puts it in the
// record.
Result<std::uint64_t> free_space_available(const std::filesystem::path& folder) {
  auto free = fs_space::available_bytes(folder);
  if (!free) return fail(kSpaceUnknown);
  return *free;
}

Status remove_snapshot_folder(const std::filesystem::path& folder) {
  if (auto removed = fs_remove_tree::remove_folder_tree(folder); !removed) return fail(removed.error().text());
  return {};
}

// The folder goes first and the record is written after. If the removal fails, the stored status
// stays "complete", so the next start can try again.
Json remove_before_native_copy(const std::filesystem::path& data_dir, Json record, std::string_view reason) {
  if (auto removed = remove_snapshot_folder(backups_folder(data_dir) / kCopyName); !removed) return record;
  record["status"] = "removed";
  record["reason"] = std::string(reason);
  write_record(data_dir, record);
  return record;
}

void remove_snapshot_on_encrypt(const std::filesystem::path& data_dir, const std::filesystem::path& notebook) {
  auto record = read_json_bounded(backups_folder(data_dir) / kRecordName, kRecordCap);
  if (!record || !record->is_object()) return;
  const auto status = string_member(*record, "status");
  // Only an unencrypted complete copy matters here. A record whose "encrypted" is missing or not a
  // boolean counts as unencrypted.
  if (status != "complete" || is_true(*record, "encrypted")) return;
  // The notebook's state is looked up afresh, because this also runs when enabling encryption has
  // failed. If the state cannot be read, the copy is kept.
  auto encrypted = vault::is_notebook_encrypted_at(notebook);
  if (!encrypted || !*encrypted) return;
  (void)remove_before_native_copy(data_dir, std::move(*record), "encrypted");
}

Json take_before_native_snapshot(const std::filesystem::path& data_dir, const std::filesystem::path& notebook,
                                 const std::string& version, std::int64_t now_ms, const SnapshotLimits& limits,
                                 const SnapshotServices& services) {
  const std::filesystem::path backups = backups_folder(data_dir);
  clear_stale_partials(backups, now_ms);

  auto read = read_json_bounded(backups / kRecordName, kRecordCap);
  // A missing, unreadable or non-object record becomes null, which means no status and no
  // attempts, so a new attempt follows. attempt_copy still keeps a copy that is already in place.
  Json record = read && read->is_object() ? std::move(*read) : Json(nullptr);
  const std::uint64_t attempts = attempts_of(record);
  const std::optional<std::string> status = record.is_object() ? string_member(record, "status") : std::nullopt;

  if (status == "complete") {
    // Repeats the check of remove_snapshot_on_encrypt at start-up, for a readable copy that
    // outlived the encryption of its notebook.
    if (!is_true(record, "encrypted")) {
      auto encrypted = vault::is_notebook_encrypted_at(notebook);
      if (encrypted && *encrypted) return remove_before_native_copy(data_dir, std::move(record), "encrypted");
    }
    // A missing or unusable createdAt reads as 0, which makes the copy look decades old and so
    // expired. One in the future gives a negative age and keeps the copy.
    if (saturating_sub(now_ms, created_at_of(record)) < limits.retention_ms) return record;
    return remove_before_native_copy(data_dir, std::move(record), "expired");
  }
  if (status == "empty" || status == "skipped" || status == "removed") return record;
  // With the default of 3, the starts that read no record, 1 and 2 each try; the one that reads 3
  // leaves the record as it is.
  if (status == "failed" && attempts >= limits.max_attempts) return record;

  // Built from an empty object, so nothing of the old record carries over except the attempt count
  // handed to attempt_copy.
  Json result = Json::object();
  result["version"] = version;
  result["createdAt"] = now_ms;
  // A path's bytes need not be UTF-8, but JSON text must be.
  result["notebook"] = decode_utf8_lossy(notebook.string());
  const Json outcome = attempt_copy(Attempt{data_dir, notebook, version, now_ms, limits, services, attempts});
  for (const auto& [key, value] : outcome.items()) result[key] = value;
  write_record(data_dir, result);
  return result;
}

std::int64_t system_time_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms > 0 ? static_cast<std::int64_t>(ms) : 0;
}

void run_before_native_snapshot(std::promise<void> started, const std::filesystem::path& data_dir,
                                const std::filesystem::path& notebook, const SnapshotLimits& limits,
                                const SnapshotServices& services) {
  try {
    // Signalled before the work, so that whoever waits on the future learns that the thread runs
    // without waiting for the whole copy.
    started.set_value();
  } catch (const std::future_error&) {
    // Nobody waits any more; the copy is made all the same.
  }
  (void)take_before_native_snapshot(data_dir, notebook, kSnapshotVersion, system_time_ms(), limits, services);
}

}  // namespace vellumry::snapshot
