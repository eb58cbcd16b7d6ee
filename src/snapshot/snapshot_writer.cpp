/*
 * Fills a snapshot folder and reads a finished one back for its status. write_snapshot opens both
 * folders, sends each listed file through copy_one, reads the copy again and compares digests, and
 * collects the digests for the manifest. The manifest comes next, then the README, then one flush
 * for everything, and that order matters because success promises that all of it is on disk. The
 * first failure ends the run and is returned as it is. complete_snapshot_status works from the
 * manifest alone and does not look at the copied files.
 */
#include "snapshot/snapshot_writer.hpp"

#include <cstdio>
#include <limits>
#include <unordered_map>

#include "common/utf8_text.hpp"
#include "files/atomic_write.hpp"
#include "files/bounded_read.hpp"
#include "files/file_digest.hpp"
#include "files/hashed_copy.hpp"
#include "os/file_ops.hpp"
#include "os/fs_sync.hpp"

namespace vellumry::snapshot {
namespace {

namespace ops = file_ops;

// For messages and the manifest only: decoding is lossy, so the text may not lead back to the
// file.
std::string path_text(const std::filesystem::path& path) { return decode_utf8_lossy(path.string()); }

// The last component of the notebook folder, or "notebook" for a root.
std::string folder_name(const std::filesystem::path& notebook) {
  // filename() is empty for a path that ends in "/", so the slashes go first: "/data/Notes//"
  // gives "Notes". A lone "/" is kept, has no filename and becomes "notebook".
  std::string text = notebook.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::string name = std::filesystem::path(text).filename().string();
  return name.empty() ? std::string("notebook") : decode_utf8_lossy(name);
}

// Copies one file into the snapshot and answers its digest.
Result<std::string> copy_one(const ops::Handle& notebook_root, const ops::Handle& copy_root,
                             const std::filesystem::path& notebook, const std::filesystem::path& relative) {
  // Both sides are reached from open folder handles and the relative path, and the subfolders are
  // made as needed for each file.
  auto copy_folder = ops::create_folders_beneath(copy_root, relative.parent_path());
  if (!copy_folder) return fail(copy_folder.error().text());
  auto source = ops::open_for_reading_beneath(notebook_root, relative);
  if (!source) return fail(source.error().text());
  // The kind comes from the file just opened, not from the listing, because the entry may have
  // been replaced since the walk.
  if (source->info.kind != ops::FileKind::regular) {
    return fail(path_text(notebook / relative) + " is no longer a regular file.");
  }
  auto copy = ops::create_new_file(*copy_folder, relative.filename().string(), 0666);
  if (!copy) return fail(copy.error().text());
  // The digest is taken during the copy, so write_snapshot can compare it with a second reading of
  // what was stored.
  auto digest = copy_hashing(source->handle, *copy);
  if (!digest) return digest;
  // Flushed with the whole snapshot at the end (one file-system flush, not one per file).
  if (auto closed = copy->close(); !closed) return fail(closed.error().text());
  return digest;
}

// Created, or emptied when it exists; written without a temporary file or a flush.
Status write_readme(const std::filesystem::path& file, const std::string& text) {
  auto folder = ops::open_folder(file.parent_path());
  if (!folder) return fail(folder.error().text());
  const std::string name = file.filename().string();
  auto created = ops::create_new_file(*folder, name, 0666);
  // A README that is already there is unlinked and created anew, once. If the name is taken again
  // in between, the second attempt's error is returned.
  if (!created && created.error().code == EEXIST) {
    if (auto removed = ops::unlink_in(*folder, name); !removed) return fail(removed.error().text());
    created = ops::create_new_file(*folder, name, 0666);
  }
  if (!created) return fail(created.error().text());
  if (auto written = ops::write_all(*created, text); !written) return fail(written.error().text());
  if (auto closed = created->close(); !closed) return fail(closed.error().text());
  return {};
}

}  // namespace

std::string utc_date(std::int64_t epoch_ms) {
  // Floor division: a time before 1970 belongs to the day that began before it.
  std::int64_t days = epoch_ms / 86400000;
  // Integer division rounds toward zero, so -1 ms gives day 0 with remainder -1, and the step down
  // makes it day -1, 1969-12-31.
  if (epoch_ms % 86400000 < 0) --days;
  // Proleptic Gregorian date from a day count (Howard Hinnant's civil_from_days).
  const std::int64_t z = days + 719468;
  // Eras are 400-year blocks of 146097 days. The adjustment for negative z makes this a floor
  // division too, which keeps doe within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years are counted from March here, so a leap day comes last: mp 0 is March and 11 is February.
  // Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which is January 1;
  // January and February then add one to the year, giving 1970.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // "%04lld" is a minimum width. The extremes of epoch_ms reach years of nine digits and a sign,
  // which still fit.
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day));
  return text;
}

std::string snapshot_readme(const std::string& version, const std::filesystem::path& notebook, std::int64_t created_at,
                            std::int64_t retention_ms, bool encrypted) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t expires = 0;
  // A sum that overflows is held at the nearest limit, so a huge retention gives a far-off date
  // instead of wrapping into the past.
  if (__builtin_add_overflow(created_at, retention_ms, &expires)) expires = retention_ms > 0 ? kMax : kMin;
  const std::string name = folder_name(notebook);
  // Whole days, rounded down: 2592000000 ms reads "30", and 36 hours reads "1". The expiry date
  // above uses the full milliseconds.
  const std::string days = std::to_string(retention_ms / 86400000);
  const std::string q = "\"";
  std::vector<std::string> lines = {
      "Vellumry made this copy of your notebook on " + utc_date(created_at) + " (UTC), the first time Vellumry " +
          version + " opened it and before it changed anything. It is an exact copy of the notes Vellumry keeps in:",
      "",
      path_text(notebook),
      "",
      "To go back to this copy:",
      "1. Quit Vellumry.",
      "2. Rename your current notebook folder, " + q + name + q + ", for example to " + q + name + " (newer)" + q +
          ", so nothing in it is lost.",
      "3. Copy the " + q + "notebook" + q + " folder from here to the same place, and rename the copy to " + q + name +
          q + ".",
      "4. Open Vellumry.",
      "",
  };
  // Left without its full stop, because each branch below ends the sentence in its own way.
  const std::string deletes =
      "Vellumry deletes this copy on " + utc_date(expires) + " (UTC), " + days + " days after making it";
  if (encrypted) {
    lines.push_back(
        "Your notebook was encrypted, so this copy is too. It opens with the vault password the notebook had then.");
    lines.push_back(deletes + ".");
  } else {
    lines.push_back(deletes +
                    ", or as soon as you turn on notebook encryption, so that no unencrypted copy is left behind.");
  }
  // The empty last element makes the joined text end with a line break, since the loop puts CR LF
  // only between elements.
  lines.push_back("");
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

Status write_snapshot(const SnapshotRequest& request, const MonotonicClock& now) {
  Json files = Json::object();
  // Members are appended through an index: the ordered object's own lookup is linear,
  // which makes 50,000 insertions quadratic.
  auto& members = files.get_ref<Json::object_t&>();
  // Maps a manifest name to its index in members. It takes over the duplicate check that appending
  // straight to the container skips.
  std::unordered_map<std::string, std::size_t> member_at;
  // With nothing listed the notebook is not opened, so a missing notebook folder still yields a
  // manifest with no files and a README.
  if (!request.files.empty()) {
    auto notebook_root = ops::open_folder(request.notebook);
    if (!notebook_root) return fail(notebook_root.error().text());
    auto destination = ops::open_folder(request.destination);
    if (!destination) return fail(destination.error().text());
    std::optional<ops::Handle> copy_root;
    for (const SnapshotFile& file : request.files) {
      // Tested between files only, so a large file that has started runs to its end even past the
      // budget. Reaching the budget exactly already fails.
      if (now() - request.started >= request.limits.copy_budget) return fail(kCopyTooLong);
      // Made on the first pass, after the budget test, and reused for the remaining files.
      if (!copy_root) {
        auto made = ops::create_folders_beneath(*destination, "notebook");
        if (!made) return fail(made.error().text());
        copy_root = std::move(*made);
      }
      auto digest = copy_one(*notebook_root, *copy_root, request.notebook, file.relative);
      if (!digest) return fail(digest.error());
      // Reads the copy again by its path, so a difference between the bytes hashed while copying
      // and those now in the file stops the snapshot.
      auto reread = file_sha256_hex(request.destination / "notebook" / file.relative);
      if (!reread) return fail(reread.error());
      if (reread->hex != *digest) return fail(path_text(request.notebook / file.relative) + " did not copy correctly.");
      std::string name = snapshot_path_text(file.relative);
      // Two paths whose invalid bytes differ can decode to the same text. Both files are copied,
      // but they share one member that holds the later digest, so the manifest can count fewer
      // files than were copied.
      if (auto known = member_at.find(name); known != member_at.end()) {
        (members.begin() + static_cast<std::ptrdiff_t>(known->second))->second =
            *digest;  // names alike but for invalid UTF-8
      } else {
        // Must come before the append: size() is still the index the new member will get, and name
        // is moved from on the next line.
        member_at.emplace(name, members.size());
        members.Container::emplace_back(std::move(name), Json(*digest));
      }
    }
  }

  // Reached only once every listed file has been copied and verified, so a failed copy returns
  // before a manifest is written.
  Json manifest = Json::object();
  manifest["version"] = request.version;
  manifest["createdAt"] = request.created_at;
  manifest["notebook"] = path_text(request.notebook);
  manifest["encrypted"] = request.encrypted;
  manifest["files"] = std::move(files);
  if (auto written = write_file_atomic(request.destination / "manifest.json", manifest); !written) return written;

  if (auto written = write_readme(request.destination / "README.txt",
                                  snapshot_readme(request.version, request.notebook, request.created_at,
                                                  request.limits.retention_ms, request.encrypted));
      !written) {
    return written;
  }
  // Everything written above reaches the disk before the caller publishes the folder.
  auto destination = ops::open_folder(request.destination);
  if (!destination) return fail(destination.error().text());
  // Has to stay the last step, because copy_one and write_readme close their files without
  // flushing them.
  if (auto synced = fs_sync::sync_file_system(*destination); !synced) return fail(synced.error().text());
  return {};
}

Json complete_snapshot_status(const std::filesystem::path& snapshot_folder) {
  auto read = read_json_bounded(snapshot_folder / "manifest.json", kManifestCap);
  // An unreadable manifest becomes null, so the is_object tests below skip every lookup and the
  // defaults remain.
  const Json manifest = read ? std::move(*read) : Json(nullptr);
  Json status = Json::object();
  status["status"] = "complete";
  const Json* encrypted = manifest.is_object() ? member(manifest, "encrypted") : nullptr;
  // The type is tested before get<bool>(), which throws on a value of another type.
  status["encrypted"] = encrypted && encrypted->is_boolean() && encrypted->get<bool>();
  const Json* files = manifest.is_object() ? member(manifest, "files") : nullptr;
  status["files"] = files && files->is_object() ? files->size() : 0;
  for (const char* key : {"version", "createdAt", "notebook"}) {
    const Json* value = manifest.is_object() ? member(manifest, key) : nullptr;
    // Values are passed on with whatever JSON type they have; nothing here checks that "createdAt"
    // is a number.
    if (value && !value->is_null()) status[key] = *value;
  }
  return status;
}

}  // namespace vellumry::snapshot
