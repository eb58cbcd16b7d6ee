#pragma once
// The open notebook folder. Every file it reads, writes or deletes is named by a path
// relative to it and is resolved so that it can never leave the folder, also not
// through a link; only regular files within a size cap are read.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "os/atomic_replace.hpp"
#include "os/file_ops.hpp"
#include "vault/notebook/old_copies.hpp"

namespace vellumry::vault {

// Caps on what the vault reads. A note file holds at most 500,000 UTF-16 units of body
// (1.5 MB of UTF-8) and a short header; the index holds every note of at most 10,000.
inline constexpr std::uint64_t kNoteFileCap = 64ull << 20;
inline constexpr std::uint64_t kIndexFileCap = 4ull << 30;

class NotebookFolder {
 public:
  // The folder as it is; nullopt when it does not exist.
  static Result<std::optional<NotebookFolder>> open_existing(const std::filesystem::path& folder);
  // The folder, created with its missing parents when needed.
  static Result<NotebookFolder> open_or_create(const std::filesystem::path& folder);

  // The file's bytes; nullopt when it does not exist. A link leading out of the folder
  // answers "Invalid notebook path." of kind outside_folder; a file over `cap` a sentence
  // naming `shown_as` of kind too_large; a link that leads back to itself, a FIFO,
  // device or folder, such a sentence of another kind.
  Result<std::optional<std::string>> read_file(const std::filesystem::path& relative, std::uint64_t cap,
                                               std::string_view shown_as) const;

  // Replaces the file by a temporary file beside it ("<name>.<uuid>.tmp"), flushed and
  // renamed over it; the file keeps its permissions. A failed step removes its temporary
  // file again: the text is still the caller's, and a full disk is not filled further.
  // The folder written into is flushed by flush_folders().
  Status write_file_atomic(const std::filesystem::path& relative, std::string_view bytes);
  // The same for bytes handed over in pieces.
  Status write_file_atomic(const std::filesystem::path& relative, const file_ops::PieceProducer& produce);

  // The same replace for many files at the price of one flush, in three steps: the
  // folder of each file is opened (created when missing) first; then each temporary
  // file is written and closed, neither flushed nor renamed, on any thread; then each is
  // kept until commit_staged(). Files staged and not committed are removed again when
  // the folder is dropped.
  Status open_staging_folder(const std::filesystem::path& relative_folder);
  // Thread-safe; the file's folder was opened by open_staging_folder().
  Result<file_ops::PreparedReplace> prepare_staged(const std::filesystem::path& relative, std::string_view bytes) const;
  void keep_staged(const std::filesystem::path& relative, file_ops::PreparedReplace prepared);

  // Flushes the whole file system once, then renames every staged file over its
  // target, keeping the files replaced as old copies. After a failed rename no temporary
  // file of the batch stays.
  Status commit_staged();
  // The old copies of the files commit_staged() replaced, for the caller to remove once the
  // save has answered; those not taken go with the folder.
  OldCopies take_old_copies() { return std::move(old_copies_); }

  // Flushes every folder written into since the last call, so that the renames done
  // there survive a power loss.
  Status flush_folders();

  // Whether two relative paths name one file (by identity, not by name: a file system
  // that ignores letter case gives one file two names).
  bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) const;
  // What is at the relative path (a link not followed); nullopt when nothing is there or
  // it cannot be looked at.
  std::optional<file_ops::FileInfo> file_info(const std::filesystem::path& relative) const;

  Status remove_file(const std::filesystem::path& relative) const;
  // Removes the folder if it is empty, then each parent it leaves empty, up to (not
  // including) the notebook folder; stops at the first that stays. Never a folder in
  // ".quorvale", never anything but an empty folder. A folder left behind loses nothing.
  void remove_empty_folders(const std::filesystem::path& relative_folder) const;

  // Moves a file to another place in the folder (creating its folder; an existing file
  // there is refused): renamed, or copied in pieces and removed where the two lie on
  // different file systems. The folders are flushed by flush_folders().
  Status move_file(const std::filesystem::path& from, const std::filesystem::path& to);

  // Gives a file a second name elsewhere in the folder (creating its folder; an existing
  // file there is refused): a hard link, so the copy costs no room and the file stays
  // where it is; copied in pieces where the file system has no hard links or the two lie
  // on different file systems. The folders are flushed by flush_folders().
  Status keep_copy(const std::filesystem::path& from, const std::filesystem::path& to);

  // A file of `relative_folder` that is the file `relative` under another name (a hard
  // link keep_copy made); nullopt when there is none or the folder cannot be read.
  std::optional<std::filesystem::path> other_name_in(const std::filesystem::path& relative,
                                                     const std::filesystem::path& relative_folder) const;

 private:
  explicit NotebookFolder(file_ops::Handle root) : root_(std::move(root)) {}

  // Copies the file in pieces to a new file `to`, replaced atomically.
  Status copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

  // Staged replaces not committed: their temporary files go when they are dropped.
  struct Staged {
    Staged() = default;
    Staged(Staged&&) = default;
    ~Staged();
    // Each with the folder it lies in.
    std::vector<std::pair<std::shared_ptr<const file_ops::Handle>, file_ops::PreparedReplace>> replaces;
  };

  file_ops::Handle root_;
  std::set<std::filesystem::path> written_folders_;
  std::map<std::filesystem::path, std::shared_ptr<const file_ops::Handle>> open_folders_;
  Staged staged_;
  OldCopies old_copies_;
};

}  // namespace vellumry::vault
