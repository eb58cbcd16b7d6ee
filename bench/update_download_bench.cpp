// The update download from the local fake feed (signed manifest, 256 MiB asset streamed to
// the job folder, SHA-256 on the way) against `curl -o` + `sha256sum` of the same asset,
// with the resident memory the download added; then the start-up load of the staged job
// (its payload hashed again) against `sha256sum` of the payload.
// Usage: update_download_bench [MiB=256]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifdef VELLUMRY_TEST_TLS_DIR
#include "net/build_config.hpp"
#include "support/node_peer.hpp"
#include "support/temp_folder.hpp"
#include "support/update_feed.hpp"
#include "update/feed/http_fetch.hpp"
#include "update/service/updater.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vellumry;

// Returns the number after the first line that begins with `field`, colon included, or -1 if there
// is none. The benchmark asks for VmRSS, what is resident now, and VmHWM, the highest it has been.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::atol(line.c_str() + std::string_view(field).size());
  }
  return -1;
}

double seconds_of(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy and picks the middle: 0.9, 0.5 and 0.7 give 0.7. An empty list has no element
// to return.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Builds a separate updater over `data`, so two calls with the same folder share only what is on
// disk. The publish callback keeps a reference to `published`, which must therefore outlive the
// updater.
update::Updater service(const std::filesystem::path& data, const std::filesystem::path& target,
                        const update::UpdateTrust& trust, unsigned& published) {
  return update::new_updater(update::UpdaterConfig{.data_dir = data,
                                                   .notebook_dirs = {},
                                                   .trust = trust,
                                                   .target = target,
                                                   .fetch = update::make_http_fetch(net::build_config().tls_roots_pem),
                                                   .publish = [&published](const Json&) { ++published; },
                                                   .kind = update::InstallKind::portable,
                                                   .can_update = true});
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  test_support::TempFolder temp;
  const auto asset = temp / "asset.bin";
  {
    // The inner scope closes the stream, so the whole asset is on disk before the peer is given
    // its path.
    std::ofstream out(asset, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::uint64_t i = 0; i < mib; ++i) {
      // The block's number shifts the pattern, so neighbouring blocks differ: block 0 starts 0, 7,
      // 14 and block 1 starts 131, 138, 145. The pattern repeats after 251 blocks.
      for (std::size_t j = 0; j < block.size(); ++j) block[j] = static_cast<char>((i * 131 + j * 7) % 251);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  test_support::write_text(temp / "app" / "vellumry", "the running program");
  test_support::NodePeer peer("update-feed-peer.mjs", {asset.string()}, VELLUMRY_SOURCE_DIR, VELLUMRY_TEST_TLS_DIR);
  if (!peer.ready()) {
    std::fprintf(stderr, "the feed did not start\n");
    return 1;
  }
  Json document = *parse_json(test_support::update_fixture("test-trust.json"));
  // The peer's address is known only once it runs, so the fixture's feed address is replaced
  // before the trust is built from the document.
  document["feedUrl"] = peer.url("/updates/");
  auto trust = update::make_update_trust(test_support::trust_texts(document));
  if (!trust) {
    std::fprintf(stderr, "%s\n", trust.error().text().c_str());
    return 1;
  }
  const std::string url = peer.url("/updates/releases/v1.4.0/vellumry-1.4.0-linux-x86_64.exe");

  std::vector<double> ours, theirs;
  long rss_growth = 0;
  unsigned published = 0;
  double download_seconds = 0;
  std::string job;
  for (int run = 0; run < 3; ++run) {
    // A new folder for each run, so no download finds a job staged by an earlier one.
    const auto data = temp / ("data-" + std::to_string(run));
    auto u = service(data, temp / "app" / "vellumry", *trust, published);
    // The check comes before the download on the same updater and stays outside the timing.
    if (update::check_for_update(u)["phase"] != "available") {
      std::fprintf(stderr, "the check found no release\n");
      return 1;
    }
    // Drops what the check published, so the count covers the download alone.
    published = 0;
    const long before = status_kib("VmRSS:");
    Json status;
    download_seconds = seconds_of([&] { status = update::download_update(u); });
    // Highest resident size minus the size just before the download: 26000 KiB against 20000 adds
    // 6000. The high-water mark covers the whole life of the process, so a later run can still
    // show an earlier peak.
    rss_growth = std::max(rss_growth, status_kib("VmHWM:") - before);
    if (status["phase"] != "ready") {
      std::fprintf(stderr, "download failed: %s\n", status["message"].get<std::string>().c_str());
      return 1;
    }
    ours.push_back(download_seconds);
    // Overwritten by each run, so after the loop it names the job of the last one.
    job = *u.saved.pending;
    const std::string out = (temp / "curl.bin").string();
    theirs.push_back(seconds_of([&] {
      const std::string command = "curl -s --cacert " VELLUMRY_TEST_TLS_DIR "/ca.pem -o " + out + " '" + url +
                                  "' && sha256sum " + out + " > /dev/null";
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    }));
  }
  const double a = median(ours), b = median(theirs);
  std::printf("download of %llu MiB: %.3f s (update service) vs %.3f s (curl + sha256sum): %.2fx\n",
              static_cast<unsigned long long>(mib), a, b, a / b);
  // `published` and `download_seconds` both come from the last run, so the count and its limit
  // belong together: a download of 2.5 s allows 28 statuses.
  std::printf(
      "resident memory added by the download: %ld KiB; statuses published in the last run: %u "
      "(limit %.0f)\n",
      rss_growth, published, download_seconds * 10 + 3);

  // Start-up: loading the saved state re-verifies the staged job, payload digest included.
  std::vector<double> load, plain;
  // The folder of the last download run, the one `job` belongs to. Changing the number of runs
  // above means changing this name too.
  const auto data = temp / "data-2";
  const auto payload = data / "updates" / job / "payload.exe";
  for (int run = 0; run < 3; ++run) {
    // A new updater each time, made outside the timing, so the load starts from the files on disk
    // and not from the state the download left in memory.
    auto u = service(data, temp / "app" / "vellumry", *trust, published);
    load.push_back(seconds_of([&] {
      auto status = update::load_update_state(u);
      if (!status || (*status)["phase"] != "ready") std::fprintf(stderr, "the staged job did not load\n");
    }));
    plain.push_back(seconds_of([&] {
      const std::string command = "sha256sum " + payload.string() + " > /dev/null";
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sha256sum failed\n");
    }));
  }
  const double l = median(load), p = median(plain);
  // The last figure scales the load to 100 MiB: 0.512 s for 256 MiB is 200 ms.
  std::printf("start-up load of the staged job: %.3f s vs sha256sum %.3f s: %.2fx (%.0f ms per 100 MiB)\n", l, p, l / p,
              l * 1000 * 100 / static_cast<double>(mib));
  return 0;
}
#else
// Without the TLS folder there is no peer to download from, so this build only says so and returns
// failure.
int main() {
  std::fprintf(stderr, "Built without the test TLS material.\n");
  return 1;
}
#endif
