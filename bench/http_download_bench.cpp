// Streams an asset from the local Node HTTPS peer to a file, hashing it on the way, as
// an update download does, and compares it with `curl -o` followed by `sha256sum` of the
// same address. Reports median times of 3 runs and the resident memory the client added.
// Usage: http_download_bench [MiB=256]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "crypto/sha256.hpp"
#include "net/http_client.hpp"

#ifdef VELLUMRY_TEST_TLS_DIR
#include "support/node_peer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Finds the first line that starts with `field` and reads the number after it. The colon belongs
// in `field`, as the prefix is cut off by its length. atol skips the blanks and stops at the unit,
// so "VmRSS:    5120 kB" gives 5120; -1 means no line matched.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::atol(line.c_str() + std::string_view(field).size());
  }
  return -1;
}

// Takes a copy so that the caller's order survives the sort. `values` must not be empty; three
// runs give index 1, the middle one.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const std::uint64_t size = mib * 1024 * 1024;
  vellumry::test_support::NodePeer peer("http-client-peer.mjs", {"server"}, VELLUMRY_SOURCE_DIR, VELLUMRY_TEST_TLS_DIR);
  if (!peer.ready()) {
    std::fprintf(stderr, "the Node peer did not start\n");
    return 1;
  }
  const std::string url = peer.url("/bytes?n=" + std::to_string(size));
  const std::string roots = read_file(VELLUMRY_TEST_TLS_DIR "/ca.pem");
  // The process id keeps two benchmarks running at once from writing the same file.
  const std::string target = "/tmp/vellumry-download-bench-" + std::to_string(getpid());
  (void)vellumry::net::init_http();

  // Warm the peer (it makes the body once) and the page cache.
  std::string warm = "curl -s --cacert " VELLUMRY_TEST_TLS_DIR "/ca.pem -o /dev/null '" + url + "'";
  // A failure here only warns, since the first timed curl repeats the transfer and ends the
  // program if that fails too.
  if (std::system(warm.c_str()) != 0) std::fprintf(stderr, "warning: curl warm-up failed\n");

  std::vector<double> peer_times, client_times;
  // Read after the HTTP set-up and the warm-up, so neither counts as memory the transfers added.
  long rss_before = status_kib("VmRSS:"), rss_peak = 0;
  for (int run = 0; run < 3; ++run) {
    std::string command = "curl -s --cacert " VELLUMRY_TEST_TLS_DIR "/ca.pem -o " + target + " '" + url +
                          "' && sha256sum " + target + " > /dev/null";
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return 1;
    peer_times.push_back(std::chrono::duration<double>(Clock::now() - start).count());

    start = Clock::now();
    // O_TRUNC empties the copy curl has just left at the same path.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    vellumry::crypto::Sha256 digest;
    vellumry::net::Request request;
    request.url = url;
    request.trust_roots = roots;
    request.total_timeout = std::chrono::seconds(600);
    request.max_body = size;
    // Runs inside http_request and holds `fd` and `digest` by reference, so both must outlive that
    // call. A short write counts as a failure and is not continued.
    request.sink = [&](std::span<const char> piece) -> vellumry::Status {
      digest.update(std::string_view(piece.data(), piece.size()));
      if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) {
        return vellumry::fail("write failed");
      }
      return {};
    };
    auto response = vellumry::net::http_request(request);
    ::fsync(fd);
    ::close(fd);
    (void)digest.finish_hex();
    // This time includes the fsync, which the curl command does not ask for.
    client_times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!response) {
      std::fprintf(stderr, "download failed: %s\n", response.error().message.c_str());
      return 1;
    }
    // Sampled between runs, so memory taken and given back during a transfer does not show.
    rss_peak = std::max(rss_peak, status_kib("VmRSS:"));
  }
  ::unlink(target.c_str());
  const double curl_s = median(peer_times), client_s = median(client_times);
  std::printf("download %llu MiB: curl + sha256sum %.3f s, http_request + SHA-256 + write %.3f s (%.2fx)\n",
              static_cast<unsigned long long>(mib), curl_s, client_s, client_s / curl_s);
  std::printf("resident memory: %ld KiB before, %ld KiB at most after a run (+%ld KiB)\n", rss_before, rss_peak,
              rss_peak - rss_before);
  return 0;
}
#else
int main() {
  std::fprintf(stderr, "http_download_bench needs the test build (VELLUMRY_BUILD_TESTS=ON).\n");
  return 1;
}
#endif
