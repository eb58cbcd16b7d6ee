/*
 * Lists folders and opens their entries relative to an already open parent. Listing runs through
 * open_stream, which gives each pass its own directory stream, and next_entry, which steps over
 * the dot entries; list_entries drains the stream while has_entries stops after one step. Links
 * are followed only in open_folder, where the caller supplies the path. The child and descendant
 * openers refuse a link at each name they open.
 */
#include "os/fs_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/release_with.hpp"

namespace vellumry::fs_listing {
namespace {

using file_ops::FileKind;
using file_ops::Handle;
using file_ops::OsError;

std::unexpected<OsError> last_failure() { return std::unexpected(OsError{errno}); }

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::folder;
  if (S_ISLNK(mode)) return FileKind::link;
  return FileKind::other;
}

using DirStream = std::unique_ptr<DIR, ReleaseWith<::closedir>>;

// A readable stream over the folder; the handle may be an O_PATH anchor.
file_ops::OsResult<DirStream> open_stream(const Handle& folder) {
  // Opening "." again gives the stream a descriptor and read position of its own: closedir then
  // leaves the caller's handle open, and each listing starts at the first entry.
  int fd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_failure();
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // fdopendir takes over fd only on success, so it is closed here; errno is saved first because
    // close may overwrite it.
    const int error = errno;
    ::close(fd);
    return std::unexpected(OsError{error});
  }
  return DirStream(dir);
}

bool is_dot_entry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// The stream's next entry other than "." and "..", or nullptr at its end. readdir
// answers nullptr for both the end and a failure; only errno tells them apart.
file_ops::OsResult<const dirent*> next_entry(DIR* stream) {
  // The returned entry lives in the stream's own storage: use it before the next readdir or
  // closedir on that stream.
  for (;;) {
    // readdir leaves errno untouched at the end, so a stale value from an earlier call would make
    // the end look like a failure.
    errno = 0;
    const dirent* item = ::readdir(stream);
    if (!item) {
      if (errno != 0) return last_failure();
      return nullptr;
    }
    if (!is_dot_entry(item->d_name)) return item;
  }
}

}  // namespace

file_ops::OsResult<Handle> open_folder(const std::filesystem::path& path) {
  // An empty path means the current folder.
  const std::string text = path.empty() ? std::string(".") : path.string();
  int fd = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_failure();
  return Handle(fd);
}

file_ops::OsResult<Handle> open_child_folder(const Handle& parent, const std::string& name) {
  // O_NOFOLLOW covers the last component only, so `name` has to be a single entry name without
  // slashes.
  int fd = ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return last_failure();
  return Handle(fd);
}

file_ops::OsResult<Handle> open_descendant_folder(const Handle& root, const std::vector<std::string>& parts) {
  int fd = ::openat(root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_failure();
  Handle folder(fd);
  for (const std::string& part : parts) {
    auto child = open_child_folder(folder, part);
    if (!child) return child;
    folder = std::move(*child);
  }
  return folder;
}

file_ops::OsResult<std::vector<Entry>> list_entries(const Handle& folder) {
  auto stream = open_stream(folder);
  if (!stream) return std::unexpected(stream.error());
  // Borrowed from the stream, which closes it; never close it here.
  const int fd = ::dirfd(stream->get());
  std::vector<Entry> entries;
  for (;;) {
    auto next = next_entry(stream->get());
    if (!next) return std::unexpected(next.error());
    const dirent* item = *next;
    if (!item) return entries;
    struct stat st {};
    if (::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed since it was listed
      return last_failure();
    }
    Entry entry;
    entry.name = item->d_name;
    entry.kind = kind_of(st.st_mode);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    // Whole seconds and nanoseconds are joined: 12 s and 345678901 ns give 12000 + 345 = 12345.
    entry.modified_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    // Drops the file type bits and keeps setuid, setgid and sticky: 0100644 becomes 0644.
    entry.mode = static_cast<unsigned>(st.st_mode & 07777);
    entries.push_back(std::move(entry));
  }
}

file_ops::OsResult<bool> has_entries(const std::filesystem::path& folder) {
  auto handle = open_folder(folder);
  if (!handle) return std::unexpected(handle.error());
  auto stream = open_stream(*handle);
  if (!stream) return std::unexpected(stream.error());
  auto next = next_entry(stream->get());
  if (!next) return std::unexpected(next.error());
  // Two levels: a failed result was returned above, so a null pointer here means the stream ended
  // without an entry.
  return *next != nullptr;
}

file_ops::OsResult<file_ops::OpenedFile> open_child_for_reading(const Handle& parent, const std::string& name) {
  // Look before opening: a device must never be opened, a link never followed.
  struct stat st {};
  if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return last_failure();
  // Only the kind is filled in for these; size, mode, device and inode stay 0.
  if (!S_ISREG(st.st_mode)) return file_ops::OpenedFile{Handle(), file_ops::FileInfo{kind_of(st.st_mode)}};
  // The entry can change after the look: O_NONBLOCK keeps a FIFO put there from blocking the open,
  // and O_NOCTTY keeps a terminal from becoming the controlling one.
  int fd = ::openat(parent.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A link that took the name after the look is answered like one seen by the look, not as a
    // failure.
    if (errno == ELOOP) return file_ops::OpenedFile{Handle(), file_ops::FileInfo{FileKind::link}};
    return last_failure();
  }
  Handle handle(fd);
  auto info = file_ops::info_of(handle);  // the entry may have been swapped since the look
  if (!info) return std::unexpected(info.error());
  if (info->kind != FileKind::regular) return file_ops::OpenedFile{Handle(), *info};
  return file_ops::OpenedFile{std::move(handle), *info};
}

}  // namespace vellumry::fs_listing
