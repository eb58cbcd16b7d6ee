#pragma once
// What the notebook benchmarks share: a generated notebook of 10,000 notes of 2 KB each,
// a vault over a folder without sealing, a stopwatch, the floors each figure is set
// beside (the same files read or written with nothing but the system calls), and the
// memory readings.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "keystore/key_store.hpp"
#include "vault/vault.hpp"

namespace vellumry::bench {

inline constexpr int kNotes = 10000;
inline constexpr std::size_t kBodyBytes = 2048;

class NullKeyStore final : public keystore::KeyStore {
 public:
  Result<std::string> encrypt(std::string_view text) override { return std::string(text); }
  Result<std::string> decrypt(std::string_view sealed) override { return std::string(sealed); }
};

inline std::string id_of(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", i * 2654435761u, i);
  return text;
}

// Every note carries `edit` in its editId, so two documents with different values
// differ in every note.
inline Json make_document(int edit) {
  Json notes = Json::array();
  const std::string filler(kBodyBytes, 'x');
  for (int i = 0; i < kNotes; ++i) {
    std::string body = "# Note " + std::to_string(i) + "\n\n";
    body += filler.substr(0, kBodyBytes - body.size());
    notes.push_back(Json{{"id", id_of(i)},
                         {"editId", "edit-" + std::to_string(edit)},
                         {"title", "Note " + std::to_string(i)},
                         {"folder", "Folder " + std::to_string(i % 20)},
                         {"body", body},
                         {"favorite", false},
                         {"createdAt", 1709629623042LL},
                         {"updatedAt", 1709629623042LL},
                         {"deletedAt", nullptr}});
  }
  return Json{{"notes", std::move(notes)}, {"settings", Json::object({{"theme", "dark"}})}};
}

inline vault::Vault open(const std::filesystem::path& folder) {
  auto opened = vault::open_vault(folder, std::make_unique<NullKeyStore>());
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().text().c_str());
    std::exit(1);
  }
  return std::move(*opened);
}

template <typename F>
double seconds(F&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] inline void die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// ---- floors: the same bytes through bare system calls ---------------------------------

struct FileBytes {
  std::filesystem::path path;
  std::string bytes;
};

// Every regular file under `folder`, in no particular order.
inline std::vector<std::filesystem::path> files_under(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

inline std::string read_raw(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("cannot open " + path.string());
  std::string bytes;
  char buffer[1 << 16];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return bytes;
}

// Reads each file whole, one after the other: what any load must at least do.
inline std::vector<FileBytes> read_all_raw(const std::vector<std::filesystem::path>& files) {
  std::vector<FileBytes> read;
  read.reserve(files.size());
  for (const auto& path : files) read.push_back({path, read_raw(path)});
  return read;
}

inline void write_raw(const std::filesystem::path& path, std::string_view bytes, bool flush) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) die("cannot create " + path.string());
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (put <= 0) die("cannot write " + path.string());
    at += static_cast<std::size_t>(put);
  }
  if (flush && ::fsync(fd) != 0) die("cannot flush " + path.string());
  ::close(fd);
}

inline void flush_folder_raw(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) die("cannot flush " + folder.string());
  ::close(fd);
}

// One file replaced all or nothing: temporary file written and flushed, renamed over
// the target, its folder flushed.
inline void atomic_replace_raw(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temp = path.string() + ".floor.tmp";
  write_raw(temp, bytes, true);
  if (::rename(temp.c_str(), path.c_str()) != 0) die("cannot rename " + temp.string());
  flush_folder_raw(path.parent_path());
}

// Flushes whatever earlier steps left to write back (and the discards of the blocks
// they freed), so that a figure does not pay for the step before it.
inline void settle(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) die("cannot flush the file system");
  ::close(fd);
}

// Many files replaced with one file-system flush: every temporary file written, one
// syncfs, every rename, each folder flushed once.
inline void batch_replace_raw(const std::vector<FileBytes>& files) {
  std::set<std::filesystem::path> folders;
  for (const auto& file : files) write_raw(file.path.string() + ".floor.tmp", file.bytes, false);
  if (files.empty()) return;
  settle(files.front().path.parent_path());
  for (const auto& file : files) {
    const std::string temp = file.path.string() + ".floor.tmp";
    if (::rename(temp.c_str(), file.path.c_str()) != 0) die("cannot rename " + temp);
    folders.insert(file.path.parent_path());
  }
  for (const auto& folder : folders) flush_folder_raw(folder);
}

// ---- memory ------------------------------------------------------------------------

// Starts a new peak: freed memory goes back to the system and the high-water mark that
// getrusage answers drops to what is resident now.
inline void reset_peak_rss() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

inline double peak_rss_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// ---- the report --------------------------------------------------------------------

inline void report_row(const char* what, double figure, double floor, const char* floor_is) {
  std::printf("%-34s %8.3f s   floor %8.3f s (%s)   ratio %5.2fx\n", what, figure, floor, floor_is, figure / floor);
}

inline void report_memory(const char* what, double peak_mb, std::size_t json_bytes) {
  const double json_mb = static_cast<double>(json_bytes) / (1024.0 * 1024.0);
  std::printf("%-34s peak RSS %7.1f MB = %4.2fx the notebook's JSON (%.1f MB)\n", what, peak_mb, peak_mb / json_mb,
              json_mb);
}

}  // namespace vellumry::bench
