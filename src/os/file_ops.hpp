#pragma once
// The one seam through which the native side creates, writes, flushes, renames and
// deletes files. Every descriptor is opened close-on-exec. Tests can make the Nth
// call of one kind fail (see FaultInjection below).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellumry::file_ops {

// An operating-system failure; text() is "<message> (os error N)".
struct OsError {
  int code = 0;
  std::string text() const;
};

template <typename T>
using OsResult = std::expected<T, OsError>;

// An owned descriptor; closed when dropped.
class Handle {
 public:
  Handle() = default;
  explicit Handle(int fd) : fd_(fd) {}
  Handle(Handle&& other) noexcept : fd_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  // Closes now and reports a failed close (a write error can surface here).
  OsResult<void> close();

 private:
  int fd_ = -1;
};

enum class FileKind { regular, folder, link, other };

struct FileInfo {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  unsigned mode = 0;  // permission bits only
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool same_file(const FileInfo& other) const { return device == other.device && inode == other.inode; }
};

// ---- folders -------------------------------------------------------------------------

// Opens a folder by path (links followed) as an anchor for the *_in operations.
OsResult<Handle> open_folder(const std::filesystem::path& path);

// Creates the folder and every missing one above it with `mode` (the umask applies;
// each creation counts as a create), then opens it.
OsResult<Handle> create_folders(const std::filesystem::path& path, unsigned mode = 0777);

// Opens the folder `relative` below `root`; the path may never leave `root`, also not
// through a link (EXDEV then). An empty relative path opens `root` itself again.
OsResult<Handle> open_folder_beneath(const Handle& root, const std::filesystem::path& relative);

// The same, creating missing folders below `root`.
OsResult<Handle> create_folders_beneath(const Handle& root, const std::filesystem::path& relative);

// ---- files -----------------------------------------------------------------------------

// Creates a new file `name` in `folder` for writing; fails if any entry has that name
// (a link there is not followed). Counts as a create.
OsResult<Handle> create_new_file(const Handle& folder, const std::string& name, unsigned mode);

// Opens for reading without ever blocking (a FIFO opens at once) and answers what was
// opened. `follow_link`: whether a link as the last component is followed.
struct OpenedFile {
  Handle handle;
  FileInfo info;
};
OsResult<OpenedFile> open_for_reading(const std::filesystem::path& path, bool follow_link);
// The same for a path below `root` that may never leave it; links inside are followed.
OsResult<OpenedFile> open_for_reading_beneath(const Handle& root, const std::filesystem::path& relative);

// Reads to the end, but never more than `limit` bytes; `truncated` tells whether more
// was there.
struct ReadResult {
  std::string bytes;
  bool truncated = false;
};
// `expected`, the size the file had when it was opened, sizes the buffer once: a file of
// a hundred megabytes is then not copied at every growth of it. A file that grew since
// is still read to its end (within `limit`).
OsResult<ReadResult> read_up_to(const Handle& file, std::uint64_t limit, std::uint64_t expected = 0);

// Reads at most `buffer.size()` bytes; answers the count, 0 at the end.
OsResult<std::size_t> read_some(const Handle& file, char* buffer, std::size_t size);

OsResult<void> write_all(const Handle& file, std::string_view bytes);  // counts as a write
// A further piece of a write begun with write_all: the file's bytes handed over in
// pieces still count as one write.
OsResult<void> write_more(const Handle& file, std::string_view bytes);
OsResult<void> flush(const Handle& file_or_folder);  // fsync; counts as a flush
OsResult<void> set_mode(const Handle& file, unsigned mode);

// Renames within one folder. `replace` false refuses an existing target (EEXIST).
OsResult<void> rename_in(const Handle& folder, const std::string& from, const std::string& to,
                         bool replace = true);                            // counts as a rename
OsResult<void> unlink_in(const Handle& folder, const std::string& name);  // counts as an unlink
// Renames `from` in one folder to `to` in another, refusing an existing target (EEXIST).
// Between file systems it fails with EXDEV. Counts as a rename.
OsResult<void> rename_between(const Handle& from_folder, const std::string& from, const Handle& to_folder,
                              const std::string& to);
// Gives the file `from` in one folder a second name `to` in another (a hard link), refusing
// an existing target (EEXIST). Between file systems it fails with EXDEV; where the file
// system has no hard links, with EPERM or EOPNOTSUPP. Counts as a create.
OsResult<void> link_between(const Handle& from_folder, const std::string& from, const Handle& to_folder,
                            const std::string& to);
// Renames `from` over the regular file `to` within one folder, leaving the file `to` held
// under the name `from` (an exchange): nothing is freed here, which for thousands of files
// costs a disk that discards freed blocks a second. Answers false after a plain rename when
// `to` is no regular file or the file system cannot exchange. Counts as a rename.
OsResult<bool> exchange_in(const Handle& folder, const std::string& from, const std::string& to);
// Swaps two existing entries of one folder (files or folders) in one step. Fails with EINVAL
// where the file system cannot exchange. Counts as a rename.
OsResult<void> swap_in(const Handle& folder, const std::string& first, const std::string& second);

// Metadata of an entry of `folder`, or of the open file itself.
OsResult<FileInfo> info_in(const Handle& folder, const std::string& name, bool follow_link);
OsResult<FileInfo> info_of(const Handle& file);

// ---- advisory locks ------------------------------------------------------------------

// Takes the exclusive advisory lock of the open file without waiting; false when another
// open of the file holds it. The lock belongs to this open of the file (flock): another
// open, in this process or any other, is refused, and the system drops it when the
// handle closes or the process dies.
OsResult<bool> try_lock_exclusive(const Handle& file);

// ---- fault injection for tests --------------------------------------------------------

enum class Op { create, write, flush, rename, unlink };

// While alive, the `nth` call (1-based, counted from construction) of kind `op` fails
// with `error` instead of running; with kKillProcess, the process is killed (SIGKILL) at
// that call instead, as a power cut or a kill -9 would stop it. Only one injection is
// armed at a time.
inline constexpr int kKillProcess = -1;
class FaultInjection {
 public:
  FaultInjection(Op op, unsigned nth, int error);
  ~FaultInjection();
  FaultInjection(const FaultInjection&) = delete;
  FaultInjection& operator=(const FaultInjection&) = delete;
  bool fired() const;
};

}  // namespace vellumry::file_ops
