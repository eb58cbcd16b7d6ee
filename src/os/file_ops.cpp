/*
 * Wraps the Linux file calls in functions that return a value or an OsError and work mostly on
 * owned descriptors and names inside an open folder. Calls that a signal can interrupt are
 * repeated where that is sound. Most steps that change the disk first ask injected_error, which
 * lets a FaultInjection object make a chosen call fail. That state is one record for the whole
 * process, guarded by a mutex.
 */
#include "os/file_ops.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>

#include "common/large_buffers.hpp"
#include "common/os_error.hpp"

namespace vellumry::file_ops {
namespace {

// One plan at a time: the call numbered nth of kind op fails with error. seen counts the matching
// calls since arming.
struct FaultState {
  std::mutex mutex;
  bool armed = false;
  Op op = Op::create;
  unsigned nth = 0;
  unsigned seen = 0;
  int error = 0;
  bool fired = false;
};

FaultState& faults() {
  static FaultState state;
  return state;
}

// Answers the injected error when this call is the one that must fail.
int injected_error(Op op) {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  // Calls of another kind are not counted, and after the fault has fired later calls go through.
  if (!state.armed || state.op != op || state.fired) return 0;
  // Counts from 1: with nth at 3, the first two matching calls pass and the third fails.
  if (++state.seen != state.nth) return 0;
  // SIGKILL runs no destructors and no cleanup, so the disk stays as it was just before this step.
  if (state.error == kKillProcess) ::kill(::getpid(), SIGKILL);
  state.fired = true;
  return state.error;
}

std::unexpected<OsError> os_failure(int code) { return std::unexpected(OsError{code}); }
// Reads errno, so it must come directly after the failed call, before anything else can change it.
std::unexpected<OsError> last_failure() { return os_failure(errno); }

FileInfo to_info(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::regular;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::folder;
  } else if (S_ISLNK(st.st_mode)) {
    info.kind = FileKind::link;
  }
  // A kind not matched above, such as a FIFO or a device, keeps the default that FileInfo starts
  // with.
  info.size = static_cast<std::uint64_t>(st.st_size);
  // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes 0644.
  info.mode = static_cast<unsigned>(st.st_mode & 07777);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  return info;
}

// The kernel itself refuses a path that leaves the root through "..", an absolute path or a link,
// as well as the magic links found under /proc.
constexpr std::uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;

OsResult<Handle> openat2_beneath(const Handle& root, const std::filesystem::path& relative, std::uint64_t flags) {
  // Starts zeroed because openat2 rejects a mode without a create flag.
  open_how how{};
  how.flags = flags | O_CLOEXEC;
  how.resolve = kBeneath;
  const std::string text = relative.empty() ? std::string(".") : relative.string();
  for (;;) {
    long fd = syscall(SYS_openat2, root.get(), text.c_str(), &how, sizeof how);
    if (fd >= 0) return Handle(static_cast<int>(fd));
    if (errno == EAGAIN || errno == EINTR) continue;  // EAGAIN: a concurrent rename raced the lookup
    return last_failure();
  }
}

OsResult<FileInfo> stat_handle(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return last_failure();
  return to_info(st);
}

}  // namespace

std::string OsError::text() const { return os_error_text(code); }

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the new one is taken over, and release leaves
    // the source empty, so each descriptor keeps one owner.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Handle::~Handle() {
  if (fd_ >= 0) ::close(fd_);
}

int Handle::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

OsResult<void> Handle::close() {
  // Given up before the close, so the destructor cannot close the number again after another
  // thread has received it for a different file.
  int fd = release();
  // Linux releases the descriptor even when close reports an error; never retry.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return last_failure();
  return {};
}

OsResult<Handle> open_folder(const std::filesystem::path& path) {
  const std::string text = path.empty() ? std::string(".") : path.string();
  // O_PATH gives a handle that serves as a base for the calls on names inside, without needing
  // read permission on the folder. It cannot be synced as it is, which flush takes care of.
  int fd = ::open(text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_failure();
  return Handle(fd);
}

OsResult<Handle> create_folders(const std::filesystem::path& path, unsigned mode) {
  auto existing = open_folder(path);
  // Only a missing path leads to creating; no access, or a file in the way, is answered as it is.
  if (existing || existing.error().code != ENOENT) return existing;
  const std::filesystem::path parent = path.parent_path();
  // The recursion works upwards until a folder exists. For a/b/c with only a present, the inner
  // call finds a and makes b, then this one makes c. A root is its own parent, which ends the
  // climb.
  if (!parent.empty() && parent != path) {
    auto made = create_folders(parent, mode);
    if (!made) return made;
  }
  if (int error = injected_error(Op::create)) return os_failure(error);
  // EEXIST is accepted because another process may have made the folder meanwhile. The open that
  // follows requires a folder, so a file of that name still fails.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return last_failure();
  return open_folder(path);
}

OsResult<Handle> open_folder_beneath(const Handle& root, const std::filesystem::path& relative) {
  return openat2_beneath(root, relative, O_PATH | O_DIRECTORY);
}

OsResult<Handle> create_folders_beneath(const Handle& root, const std::filesystem::path& relative) {
  auto existing = open_folder_beneath(root, relative);
  // An empty path means the root itself, which has no parent to create beneath it, so its error is
  // returned.
  if (existing || existing.error().code != ENOENT || relative.empty()) return existing;
  const std::filesystem::path parent_path = relative.parent_path();
  auto parent = parent_path.empty() ? open_folder_beneath(root, {}) : create_folders_beneath(root, parent_path);
  if (!parent) return parent;
  const std::string name = relative.filename().string();
  if (int error = injected_error(Op::create)) return os_failure(error);
  // Made relative to the parent's open handle, so renaming a folder on the way cannot send the new
  // one somewhere else.
  if (::mkdirat(parent->get(), name.c_str(), 0777) != 0 && errno != EEXIST) return last_failure();
  return open_folder_beneath(root, relative);
}

OsResult<Handle> create_new_file(const Handle& folder, const std::string& name, unsigned mode) {
  if (int error = injected_error(Op::create)) return os_failure(error);
  // O_EXCL refuses any existing entry, a dangling link included, so the caller knows that the file
  // is new and its own.
  int fd = ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
  if (fd < 0) return last_failure();
  return Handle(fd);
}

OsResult<OpenedFile> open_for_reading(const std::filesystem::path& path, bool follow_link) {
  const int nofollow = follow_link ? 0 : O_NOFOLLOW;
  // Look first through an O_PATH handle: it never blocks on a FIFO and never opens a device.
  int probe = ::open(path.c_str(), O_PATH | O_CLOEXEC | nofollow);
  if (probe < 0) return last_failure();
  Handle probe_handle(probe);
  auto info = stat_handle(probe);
  if (!info) return std::unexpected(info.error());
  // Not an error: the caller gets an empty handle and must look at the kind in the info before
  // reading.
  if (info->kind != FileKind::regular) return OpenedFile{Handle(), *info};
  // O_NONBLOCK keeps the open from waiting for a writer if a FIFO has taken the place since the
  // probe, and O_NOCTTY keeps a terminal from becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | nofollow);
  if (fd < 0) return last_failure();
  Handle handle(fd);
  auto opened = stat_handle(fd);  // the entry may have been swapped since the probe
  if (!opened) return std::unexpected(opened.error());
  if (opened->kind != FileKind::regular) return OpenedFile{Handle(), *opened};
  // The info comes from the descriptor that will be read, not from the probe, so it describes this
  // very file.
  return OpenedFile{std::move(handle), *opened};
}

OsResult<OpenedFile> open_for_reading_beneath(const Handle& root, const std::filesystem::path& relative) {
  auto probe = openat2_beneath(root, relative, O_PATH);
  if (!probe) return std::unexpected(probe.error());
  auto info = stat_handle(probe->get());
  if (!info) return std::unexpected(info.error());
  if (info->kind != FileKind::regular) return OpenedFile{Handle(), *info};
  // A second lookup from the root, under the same limits as the probe. It may find another entry,
  // so the kind is checked again below.
  auto handle = openat2_beneath(root, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!handle) return std::unexpected(handle.error());
  auto opened = stat_handle(handle->get());
  if (!opened) return std::unexpected(opened.error());
  if (opened->kind != FileKind::regular) return OpenedFile{Handle(), *opened};
  return OpenedFile{std::move(*handle), *opened};
}

OsResult<std::size_t> read_some(const Handle& file, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return last_failure();
  }
}

OsResult<ReadResult> read_up_to(const Handle& file, std::uint64_t limit, std::uint64_t expected) {
  ReadResult result;
  // One byte more than expected, so that the end is seen without growing the buffer when
  // the size held; the buffer is not cleared first, the reads fill it.
  constexpr std::uint64_t kFirstPiece = 65536;
  // With 100000 expected and a limit of 1048576, the size is 100001: the file fills 100000 and the
  // spare byte lets the next read report the end. With a limit of 10 it is 11, enough to tell a
  // longer file from one that just fits.
  std::size_t size = static_cast<std::size_t>(std::min(std::max(expected, kFirstPiece - 1), limit)) + 1;
  std::size_t filled = 0;
  std::optional<OsError> failed;
  bool at_end = false;
  while (!at_end && !failed) {
    if (filled == size) {
      // The buffer is full and already one byte over the limit, so the file is longer than
      // allowed. With a limit of 10, 11 bytes were read, 10 are kept and truncated is set.
      if (size > limit) {
        result.bytes.resize(static_cast<std::size_t>(limit));
        result.truncated = true;
        return result;
      }
      size = static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, static_cast<std::uint64_t>(size) * 2));
    }
    // Filled to `size`, never to the callback's count: GCC 12 passes the grown capacity
    // there, and a read past `size` would never meet the growth check above.
    result.bytes.resize_and_overwrite(size, [&](char* bytes, std::size_t) {
      // Given once, before the first read touches the memory.
      if (filled == 0) advise_large_buffer(bytes, size);
      while (filled < size) {
        auto got = read_some(file, bytes + filled, size - filled);
        if (!got) {
          // The callback has to return a length, so the error leaves through this variable and is
          // answered after the loop; the bytes read so far are dropped with it.
          failed = got.error();
          break;
        }
        if (*got == 0) {
          at_end = true;
          break;
        }
        filled += *got;
      }
      return filled;
    });
  }
  if (failed) return std::unexpected(*failed);
  return result;
}

// Asks for an injected fault once per call, even when there are no bytes, and leaves the writing
// to write_more.
OsResult<void> write_all(const Handle& file, std::string_view bytes) {
  if (int error = injected_error(Op::write)) return os_failure(error);
  return write_more(file, bytes);
}

OsResult<void> write_more(const Handle& file, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the bytes; what it took is cut off the front and the rest is
    // offered again.
    ssize_t put = ::write(file.get(), bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return last_failure();
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

OsResult<void> flush(const Handle& file_or_folder) {
  if (int error = injected_error(Op::flush)) return os_failure(error);
  int fd = file_or_folder.get();
  // fsync needs a real descriptor; an O_PATH folder handle is reopened for it.
  Handle reopened;
  if ((::fcntl(fd, F_GETFL) & O_PATH) != 0) {
    int real = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (real < 0) return last_failure();
    // The new handle owns the reopened descriptor and closes it on return; the caller's handle
    // stays open.
    reopened = Handle(real);
    fd = real;
  }
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return last_failure();
  }
  return {};
}

OsResult<void> set_mode(const Handle& file, unsigned mode) {
  // Unlike the mode given at creation, this one is not reduced by the umask.
  if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0) return last_failure();
  return {};
}

OsResult<void> rename_in(const Handle& folder, const std::string& from, const std::string& to, bool replace) {
  // Comes before the injection check because rename_between makes its own; otherwise one rename
  // would count twice.
  if (!replace) return rename_between(folder, from, folder, to);
  if (int error = injected_error(Op::rename)) return os_failure(error);
  if (::renameat(folder.get(), from.c_str(), folder.get(), to.c_str()) != 0) return last_failure();
  return {};
}

OsResult<bool> exchange_in(const Handle& folder, const std::string& from, const std::string& to) {
  if (int error = injected_error(Op::rename)) return os_failure(error);
  const int fd = folder.get();
  // A folder or link in the target's place is replaced, or refused, as a rename does.
  struct stat target {};
  if (::fstatat(fd, to.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(target.st_mode)) {
    if (::renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_EXCHANGE) == 0) return true;
    // These three mean that the exchange is not supported or that the target vanished after the
    // look above. The plain rename then takes over and the answer is false, as no old file was
    // kept.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOENT) return last_failure();
  }
  if (::renameat(fd, from.c_str(), fd, to.c_str()) != 0) return last_failure();
  return false;
}

OsResult<void> swap_in(const Handle& folder, const std::string& first, const std::string& second) {
  if (int error = injected_error(Op::rename)) return os_failure(error);
  // Both names must exist, and there is no fallback: a file system without the exchange gives an
  // error.
  if (::renameat2(folder.get(), first.c_str(), folder.get(), second.c_str(), RENAME_EXCHANGE) != 0)
    return last_failure();
  return {};
}

OsResult<void> unlink_in(const Handle& folder, const std::string& name) {
  if (int error = injected_error(Op::unlink)) return os_failure(error);
  if (::unlinkat(folder.get(), name.c_str(), 0) != 0) return last_failure();
  return {};
}

OsResult<void> rename_between(const Handle& from_folder, const std::string& from, const Handle& to_folder,
                              const std::string& to) {
  if (int error = injected_error(Op::rename)) return os_failure(error);
  // The kernel checks the name and renames in one step, so no other process can create the target
  // in between.
  if (::renameat2(from_folder.get(), from.c_str(), to_folder.get(), to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // An existing target is a real answer and is returned; only a missing feature goes on to the
  // link.
  if (errno != EINVAL && errno != ENOSYS) return last_failure();
  // File systems without RENAME_NOREPLACE: a hard link also refuses an existing name.
  if (::linkat(from_folder.get(), from.c_str(), to_folder.get(), to.c_str(), 0) != 0) return last_failure();
  ::unlinkat(from_folder.get(), from.c_str(), 0);
  return {};
}

OsResult<void> link_between(const Handle& from_folder, const std::string& from, const Handle& to_folder,
                            const std::string& to) {
  // Counted as a create, because a new name appears and the old one stays.
  if (int error = injected_error(Op::create)) return os_failure(error);
  if (::linkat(from_folder.get(), from.c_str(), to_folder.get(), to.c_str(), 0) != 0) return last_failure();
  return {};
}

OsResult<bool> try_lock_exclusive(const Handle& file) {
  for (;;) {
    // The lock belongs to this opening of the file and lasts until its descriptors are closed. A
    // second opening in the same process is therefore refused too.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return last_failure();
  }
}

OsResult<FileInfo> info_in(const Handle& folder, const std::string& name, bool follow_link) {
  struct stat st {};
  if (::fstatat(folder.get(), name.c_str(), &st, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return last_failure();
  return to_info(st);
}

OsResult<FileInfo> info_of(const Handle& file) { return stat_handle(file.get()); }

FaultInjection::FaultInjection(Op op, unsigned nth, int error) {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  state.armed = true;
  state.op = op;
  state.nth = nth;
  // Counting starts afresh with each object. A second one made while the first lives takes over
  // the single plan.
  state.seen = 0;
  state.error = error;
  state.fired = false;
}

FaultInjection::~FaultInjection() {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  // Only disarms; the counts and the fired mark stay until the next object resets them.
  state.armed = false;
}

bool FaultInjection::fired() const {
  FaultState& state = faults();
  std::lock_guard lock(state.mutex);
  // False means that fewer than nth matching calls were made, so the fault was never met.
  return state.fired;
}

}  // namespace vellumry::file_ops
