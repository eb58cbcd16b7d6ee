// The scan of a plain notebook's files. One thread walks the folders depth first over
// open folder handles and lists the counted files; a few threads then read them in
// batches. The entries, and the first failure, come out in walk order, exactly as a
// one-thread scan would give them.
#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_map>

#include "common/utf8_text.hpp"
#include "crypto/base64.hpp"
#include "crypto/sha256.hpp"
#include "crypto/wipe.hpp"
#include "os/fs_listing.hpp"
#include "vault/encrypted/plaintext_files.hpp"
#include "vault/envelope/envelope_plaintext.hpp"
#include "vault/notebook/notebook_paths.hpp"
#include "vault/notebook/parallel_items.hpp"

namespace vellumry::vault {
namespace {

namespace ops = file_ops;

// A batch of reads is started at this many files, or at this many folders held open
// for it, whichever comes first: the walk itself holds one folder per level only.
constexpr std::size_t kBatchFiles = 4096;
constexpr std::size_t kBatchFolders = 64;

constexpr const char* kFoldersChanged = "The notebook's folders changed while they were being read. Try again.";

std::string too_large(std::string_view path) {
  return "The notebook file \"" + std::string(path) + "\" is too large to archive.";
}

// One folder of the walk, shared by the reads of its files.
struct Folder {
  ops::Handle handle;
  std::vector<std::string> parts;  // relative components, as listed
  std::string stored_prefix;       // each part and "\", as the archive keeps paths
  std::string slashed_prefix;      // each part and "/"
};

struct Frame {
  std::shared_ptr<const Folder> folder;
  std::filesystem::path full;
  std::vector<fs_listing::Entry> entries;
  std::size_t next = 0;
};

Result<Frame> open_frame(ops::Handle handle, std::filesystem::path full, std::vector<std::string> parts) {
  auto entries = fs_listing::list_entries(handle);
  if (!entries) return fail(entries.error().text());
  auto folder = std::make_shared<Folder>();
  folder->handle = std::move(handle);
  for (const std::string& part : parts) {
    folder->stored_prefix += decode_utf8_lossy(part) + "\\";
    folder->slashed_prefix += decode_utf8_lossy(part) + "/";
  }
  folder->parts = std::move(parts);
  return Frame{std::move(folder), std::move(full), std::move(*entries), 0};
}

// A counted file waiting to be read.
struct FileRead {
  std::shared_ptr<const Folder> folder;
  std::string name;
  std::string stored;  // the path the archive keeps
  Result<Json> entry = Json(nullptr);
};

// Whether the stored path names exactly this file: the path of a name that is not UTF-8,
// or that holds a "\", would name another file (or none).
Status check_stored_path(const FileRead& file) {
  auto relative = notebook_relative_path(file.stored);
  if (!relative) return fail(relative.error());
  auto part = relative->begin();
  auto names_same = [&](const std::string& raw) { return part != relative->end() && (part++)->native() == raw; };
  for (const std::string& raw : file.folder->parts) {
    if (!names_same(raw)) return fail(ops::OsError{ENOENT}.text());
  }
  if (!names_same(file.name) || part != relative->end()) return fail(ops::OsError{ENOENT}.text());
  return {};
}

// Reads one counted file through its folder's handle (never through a link) into an
// archive entry.
Result<Json> archive_entry(const FileRead& file) {
  if (auto named = check_stored_path(file); !named) return fail(named.error());
  auto opened = fs_listing::open_child_for_reading(file.folder->handle, file.name);
  if (!opened) return fail(opened.error().text());
  if (opened->info.kind == ops::FileKind::link) return fail(kPointsOutside);
  if (opened->info.kind != ops::FileKind::regular) return fail(ops::OsError{EINVAL}.text());
  if (opened->info.size > kMaxArchivedFileBytes) return fail(too_large(file.stored));
  auto read = ops::read_up_to(opened->handle, kMaxArchivedFileBytes, opened->info.size);
  if (!read) return fail(read.error().text());
  if (read->truncated) return fail(too_large(file.stored));

  Json entry = Json::object();
  entry["path"] = file.stored;
  entry["digest"] = crypto::sha256_hex(read->bytes);
  entry["bytes"] = crypto::base64_encode(read->bytes);
  crypto::wipe_memory(read->bytes.data(), read->bytes.size());
  return entry;
}

// Whether the notebook's path still leads, through no link, to the folder that was read
// from: a folder swapped or moved away after it was opened fails here, after its reads.
Status check_still_inside(const ops::Handle& root, const Folder& folder) {
  auto reached = fs_listing::open_descendant_folder(root, folder.parts);
  if (!reached) {
    const int code = reached.error().code;
    if (code == ELOOP || code == ENOTDIR) return fail(kLinkedFiles);
    if (code == ENOENT) return fail(kFoldersChanged);
    return fail(reached.error().text());
  }
  auto now = ops::info_of(*reached);
  auto read_from = ops::info_of(folder.handle);
  if (!now) return fail(now.error().text());
  if (!read_from) return fail(read_from.error().text());
  if (!now->same_file(*read_from)) return fail(kFoldersChanged);
  return {};
}

// The counted files listed since the last batch, read on a few threads.
class Batch {
 public:
  explicit Batch(const std::filesystem::path& notebook) : notebook_(notebook) {}

  void add(FileRead file) {
    folders_.try_emplace(file.folder.get(), Status{});
    files_.push_back(std::move(file));
  }
  bool full() const { return files_.size() >= kBatchFiles || folders_.size() >= kBatchFolders; }

  // Reads every file, checks the folders read from, and appends the entries in order;
  // fails with the first failure in walk order. The batch is empty afterwards.
  Status finish(Json& entries) {
    if (files_.empty()) return {};
    for_each_item(files_.size(),
                  [&]() -> ItemWork { return [&](std::size_t i) { files_[i].entry = archive_entry(files_[i]); }; });
    Status outcome = append_in_order(entries);
    drop();
    return outcome;
  }

  ~Batch() { drop(); }

 private:
  Status append_in_order(Json& entries) {
    // The notebook folder is opened again by its path, as the user named it.
    auto root = fs_listing::open_folder(notebook_);
    if (!root) return fail(root.error().code == ENOENT ? kFoldersChanged : root.error().text());
    for (auto& [folder, status] : folders_) status = check_still_inside(*root, *folder);
    for (FileRead& file : files_) {
      // A folder that fails its check fails at its first file of the batch.
      if (const Status& folder = folders_.at(file.folder.get()); !folder) return folder;
      if (!file.entry) return fail(file.entry.error());
      entries.push_back(std::move(*file.entry));
    }
    return {};
  }

  // Forgets the batch, wiping the copies of files not handed on.
  void drop() {
    for (FileRead& file : files_) {
      if (file.entry) wipe_json(*file.entry);
    }
    files_.clear();
    folders_.clear();
  }

  const std::filesystem::path& notebook_;
  std::vector<FileRead> files_;
  std::unordered_map<const Folder*, Status> folders_;
};

// Walks the folders depth first with an explicit stack: a folder's files and
// sub-folders in listing order, each sub-folder listed after everything inside it.
// Answers where the walk stopped; the files listed before that are in `batch`.
Status walk(Frame first, Batch& batch, PlaintextScan& scan) {
  std::vector<Frame> stack;
  stack.push_back(std::move(first));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      std::filesystem::path done = std::move(frame.full);
      const bool is_root = stack.size() == 1;
      stack.pop_back();
      if (!is_root) scan.folders.push_back(std::move(done));
      continue;
    }
    const fs_listing::Entry& entry = frame.entries[frame.next++];
    if (entry.kind == ops::FileKind::link) return fail(kLinkedFiles);
    if (entry.kind == ops::FileKind::folder) {
      if (stack.size() > kMaxScanDepth) return fail("The notebook's folders are nested too deeply to scan.");
      auto child = fs_listing::open_child_folder(frame.folder->handle, entry.name);
      if (!child) {
        // Replaced by a link since it was listed.
        if (child.error().code == ELOOP || child.error().code == ENOTDIR) return fail(kLinkedFiles);
        return fail(child.error().text());
      }
      std::vector<std::string> parts = frame.folder->parts;
      parts.push_back(entry.name);
      auto next = open_frame(std::move(*child), frame.full / entry.name, std::move(parts));
      if (!next) return fail(next.error());
      stack.push_back(std::move(*next));  // `frame` is not used past this point
      continue;
    }
    // FIFOs, sockets and devices hold no notes and are never opened.
    if (entry.kind != ops::FileKind::regular) continue;
    const std::string name = decode_utf8_lossy(entry.name);
    if (!is_notebook_file(name, frame.folder->slashed_prefix + name)) continue;
    batch.add(FileRead{frame.folder, entry.name, frame.folder->stored_prefix + name});
    if (batch.full()) {
      if (auto read = batch.finish(scan.entries); !read) return read;
    }
  }
  return {};
}

}  // namespace

Result<PlaintextScan> scan_plaintext_files(const std::filesystem::path& notebook) {
  PlaintextScan scan;
  // The notebook folder itself may be reached through a link: the user chose it.
  auto root = fs_listing::open_folder(notebook);
  if (!root) {
    if (root.error().code == ENOENT) return scan;
    return fail(root.error().text());
  }
  auto first = open_frame(std::move(*root), notebook, {});
  if (!first) return fail(first.error());

  Batch batch(notebook);
  Status walked = walk(std::move(*first), batch, scan);
  // The files listed before the walk stopped come first in order.
  Status read = batch.finish(scan.entries);
  if (!read || !walked) {
    wipe_json(scan.entries);
    return fail(!read ? read.error() : walked.error());
  }
  return scan;
}

}  // namespace vellumry::vault
