// The update's heavy steps beside plain tools doing the same work, median of 5 warm runs:
// digesting a 256 MiB payload (what loading a job costs) against `openssl dgst -sha256`;
// staging it beside the target (copy, flush, digest) against cp + sync + openssl dgst;
// the installed copy's preparation (three inventories and one recovery copy of a
// 500-file, 250 MB tree) against the same reads and copy done by cat, openssl and cp -a.
// Run it with a folder to measure that disk (default: the temporary folder).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "files/file_digest.hpp"
#include "update/apply/portable_apply.hpp"
#include "update/installed/inventory.hpp"

using namespace vellumry;
namespace fs = std::filesystem;

namespace {

double median_seconds(const std::function<void()>& step, int runs = 5) {
  std::vector<double> times;
  step();  // warm the page cache
  for (int i = 0; i < runs; ++i) {
    auto begun = std::chrono::steady_clock::now();
    step();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

void write_random(const fs::path& path, std::size_t bytes, std::mt19937_64& random) {
  fs::create_directories(path.parent_path());
  std::string chunk(1 << 20, '\0');
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < bytes; written += chunk.size()) {
    for (std::size_t i = 0; i < chunk.size(); i += 8) {
      auto value = random();
      std::memcpy(chunk.data() + i, &value, 8);
    }
    out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), bytes - written)));
  }
}

void report(const char* what, double figure, double floor) {
  std::printf("%-44s %8.3f s   floor %8.3f s   ratio %.2fx\n", what, figure, floor, figure / floor);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  std::string pattern = (base / "vellumry-update-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  std::mt19937_64 random(7);

  const fs::path payload = root / "job/payload.exe";
  write_random(payload, 256u << 20, random);
  const std::string quoted = "'" + payload.string() + "'";
  std::string digest;
  double ours = median_seconds([&] { digest = file_sha256_hex(payload).value().hex; });
  double floor = median_seconds([&] { shell("openssl dgst -sha256 " + quoted + " >/dev/null"); });
  report("payload digest, 256 MiB", ours, floor);

  update::UpdateJob job;
  job.target = root / "app/vellumry";
  job.payload = payload;
  job.manifest.exe.sha256 = digest;
  write_random(job.target, 4096, random);
  const fs::path staging = root / "app/vellumry.updating-bench";
  ours = median_seconds([&] {
    fs::remove(staging);
    if (!update::stage_update_copy(job, staging, update::ApplyOptions{})) std::exit(1);
  });
  const std::string copy = "'" + (root / "app/plain-copy").string() + "'";
  floor = median_seconds([&] {
    shell("rm -f " + copy + " && cp " + quoted + " " + copy + " && sync && openssl dgst -sha256 " + copy +
          " >/dev/null");
  });
  report("staging copy, 256 MiB", ours, floor);

  const fs::path tree = root / "install/app";
  for (int i = 0; i < 500; ++i) {
    write_random(tree / ("dir" + std::to_string(i % 25)) / ("file" + std::to_string(i)), 500'000, random);
  }
  const fs::path backup = root / "install/app.backup";
  ours = median_seconds([&] {
    fs::remove_all(backup);
    auto a = update::inventory_installation(tree);
    if (!a || !update::copy_installation_tree(tree, backup)) std::exit(1);
    auto b = update::inventory_installation(tree);
    auto c = update::inventory_installation(backup);
    if (!b || !c || *b != *a || *c != *a) std::exit(1);
  });
  const std::string from = "'" + tree.string() + "'";
  const std::string to = "'" + (root / "install/plain").string() + "'";
  const std::string digest_all = "find " + from + " -type f -print0 | xargs -0 cat | openssl dgst -sha256 >/dev/null";
  floor = median_seconds([&] {
    shell("rm -rf " + to + " && " + digest_all + " && cp -a " + from + " " + to + " && sync && " + digest_all +
          " && find " + to + " -type f -print0 | xargs -0 cat | openssl dgst -sha256 >/dev/null");
  });
  report("installed preparation, 500 files, 250 MB", ours, floor);
  fs::remove_all(root);
}
