// The one-time copy and the notebook move on a large notebook: the first start's copy of
// 10,000 notes of 2 KB (plus the index), a later start that finds the copy complete,
// the worst case the limits allow (50,000 files) against the 30-second copy budget, and
// a move of the 10,000-note folder; each beside the floor of copying the same files with
// bare system calls and one file-system flush. Run it with a folder to measure that disk
// (default: a new folder in the temporary folder).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "location/notebook_move.hpp"
#include "notebook_fixture.hpp"
#include "snapshot/before_native.hpp"

using namespace vellumry;
namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void make_notebook(const fs::path& folder, int notes, std::size_t bytes) {
  const std::string body(bytes, 'x');
  for (int i = 0; i < notes; ++i) {
    write_file(folder / ("Folder " + std::to_string(i % 20)) / ("Note " + std::to_string(i) + ".md"), body);
  }
  write_file(folder / ".quorvale/notebook.json", std::string(static_cast<std::size_t>(notes) * 200, 'i'));
}

using bench::seconds;

void report(const char* what, double elapsed, const std::string& outcome) {
  std::printf("%-52s %8.3f s  %s\n", what, elapsed, outcome.c_str());
}

// Every file of `from` read and written under `to`, then one flush of the file system:
// what any copy of the tree must at least do.
double copy_floor(const fs::path& from, const fs::path& to) {
  const auto files = bench::files_under(from);
  return seconds([&] {
    for (const auto& path : files) {
      const fs::path target = to / fs::relative(path, from);
      fs::create_directories(target.parent_path());
      bench::write_raw(target, bench::read_raw(path), false);
    }
    const int fd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) bench::die("cannot flush the file system");
    ::close(fd);
  });
}

void report_floor(double floor, double figure) {
  std::printf("%-52s %8.3f s  ratio %.2fx\n", "  floor: same files copied, one syncfs", floor, figure / floor);
}

std::string status_of(const Json& record) {
  auto status = string_member(record, "status");
  auto message = string_member(record, "message");
  return (status ? *status : "?") + (message ? " (" + *message + ")" : "");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  std::string pattern = (base / "vellumry-snapshot-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  const auto now = snapshot::system_time_ms();

  const fs::path notebook = root / "Notes";
  make_notebook(notebook, 10000, 2048);
  Json record;
  double elapsed = seconds([&] {
    record = snapshot::take_before_native_snapshot(root / "data", notebook, "1.3.3", now, snapshot::kSnapshotLimits);
  });
  report("first start: copy of 10,000 notes of 2 KB", elapsed, status_of(record));
  const double notebook_floor = copy_floor(notebook, root / "floor-notebook");
  report_floor(notebook_floor, elapsed);
  elapsed = seconds([&] {
    record =
        snapshot::take_before_native_snapshot(root / "data", notebook, "1.3.3", now + 1000, snapshot::kSnapshotLimits);
  });
  report("later start: the record decides", elapsed, status_of(record));

  const fs::path widest = root / "Widest";
  make_notebook(widest, 49999, 64);
  elapsed = seconds([&] {
    record =
        snapshot::take_before_native_snapshot(root / "data-widest", widest, "1.3.3", now, snapshot::kSnapshotLimits);
  });
  report("first start: 50,000 files (the file limit)", elapsed, status_of(record));
  report_floor(copy_floor(widest, root / "floor-widest"), elapsed);

  Result<location::MovedNotebook> moved = fail("not run");
  elapsed =
      seconds([&] { moved = location::move_notebook(notebook, root / "Moved/Notes", root / "data/location.json"); });
  report("move of 10,000 notes (inventory, copy, verify, switch)", elapsed,
         moved ? std::to_string(moved->files) + " files" : moved.error());
  report_floor(notebook_floor, elapsed);

  std::printf("%-52s %8.1f MB\n", "peak RSS of the whole run", bench::peak_rss_mb());
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
