// Reading an index-like document of ~22 MB (10,000 notes of 2 KB) through parse_json,
// next to nlohmann's own reader on the same text, so the cost of the program's checks
// shows as a ratio; then writing it, and a sealed-notebook-shaped document (the same
// notes beside an archive of 10,000 long base64 strings, ~85 MB), through the program's
// writer next to nlohmann's dump. Each figure is the best of several runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/json_writer.hpp"
#include "notebook_fixture.hpp"

using namespace vellumry;
using namespace vellumry::bench;

namespace {

constexpr int kRuns = 15;

void report(const char* label, const std::string& text) {
  const double megabytes = static_cast<double>(text.size()) / 1e6;
  // Alternating the two readers spreads the noise of a shared machine over both.
  double plain = 1e9, ours = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    plain = std::min(plain, seconds([&] {
                       Json value = Json::parse(text.begin(), text.end(), nullptr, false);
                       if (value.is_discarded()) std::exit(1);
                     }));
    ours = std::min(ours, seconds([&] {
                      if (!parse_json(text)) std::exit(1);
                    }));
  }
  std::printf("%-8s %6.1f MB  nlohmann %7.1f ms (%5.0f MB/s)  parse_json %7.1f ms (%5.0f MB/s)  ratio %.3f\n", label,
              megabytes, plain * 1e3, megabytes / plain, ours * 1e3, megabytes / ours, ours / plain);
}

// The sealed notebook's shape: the notes document and the archive of the plain files,
// each entry's bytes in base64.
Json make_sealed(const Json& document) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(11);
  Json archive = Json::array();
  for (int i = 0; i < kNotes; ++i) {
    std::string base64(6000, 'A');
    for (char& c : base64) c = kAlphabet[random() % 64];
    archive.push_back(
        Json{{"path", "notes/" + id_of(i) + ".json"}, {"digest", std::string(64, 'f')}, {"bytes", std::move(base64)}});
  }
  return Json{{"vault", document}, {"archive", std::move(archive)}};
}

void report_writer(const char* label, const Json& value) {
  constexpr int kWriterRuns = 7;
  const std::string expected = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  const double megabytes = static_cast<double>(expected.size()) / 1e6;
  std::string buffer(expected.size(), '\0');
  double plain = 1e9, ours = 1e9, fixed = 1e9;
  for (int i = 0; i < kWriterRuns; ++i) {
    plain = std::min(plain, seconds([&] {
                       if (value.dump(-1, ' ', false, Json::error_handler_t::replace).size() != expected.size())
                         std::exit(1);
                     }));
    // A new string each time: above glibc's mmap threshold (32 MB at most) that is fresh
    // memory, whose page faults this figure then includes.
    ours = std::min(ours, seconds([&] {
                      if (compact_json(value).size() != expected.size()) std::exit(1);
                    }));
    // As the sealed notebook is written: counted, then written into a buffer of that size.
    fixed = std::min(fixed, seconds([&] {
                       const std::size_t size = compact_json_length(value);
                       if (write_compact_json_text(value, buffer.data(), size) != expected.size()) std::exit(1);
                     }));
  }
  if (buffer != expected) std::exit(1);
  std::printf(
      "%-8s %6.1f MB  dump %7.1f ms (%5.0f MB/s)  compact_json %6.1f ms (%5.0f MB/s)  size+write %6.1f ms (%5.0f MB/s)"
      "  ratio %.3f\n",
      label, megabytes, plain * 1e3, megabytes / plain, ours * 1e3, megabytes / ours, fixed * 1e3, megabytes / fixed,
      fixed / plain);
}

// The plain notebook's index is written pretty; its strings and numbers go through the
// same writer.
void report_pretty(const Json& value) {
  constexpr int kWriterRuns = 7;
  const std::string expected = value.dump(2, ' ', false, Json::error_handler_t::replace);
  const double megabytes = static_cast<double>(expected.size()) / 1e6;
  double plain = 1e9, ours = 1e9;
  for (int i = 0; i < kWriterRuns; ++i) {
    plain = std::min(plain, seconds([&] {
                       if (value.dump(2, ' ', false, Json::error_handler_t::replace).size() != expected.size())
                         std::exit(1);
                     }));
    ours = std::min(ours, seconds([&] {
                      if (pretty_json(value) != expected) std::exit(1);
                    }));
  }
  std::printf("%-8s %6.1f MB  dump(2) %7.1f ms (%5.0f MB/s)  pretty_json %6.1f ms (%5.0f MB/s)  ratio %.3f\n", "pretty",
              megabytes, plain * 1e3, megabytes / plain, ours * 1e3, megabytes / ours, ours / plain);
}

}  // namespace

int main() {
  const Json document = make_document(1);
  report("compact", compact_json(document));
  report("pretty", pretty_json(document));
  std::printf("writing compact text (ratio: size+write against dump)\n");
  report_writer("notes", document);
  report_writer("sealed", make_sealed(document));
  report_pretty(document);
  std::printf("peak RSS of the whole run %.1f MB\n", peak_rss_mb());
}
