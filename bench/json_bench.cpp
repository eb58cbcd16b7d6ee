// Reading an index-like document of ~22 MB (10,000 notes of 2 KB) through parse_json,
// next to nlohmann's own reader on the same text, so the cost of the program's checks
// shows as a ratio. Each figure is the best of several runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace

int main() {
  const Json document = make_document(1);
  report("compact", compact_json(document));
  report("pretty", pretty_json(document));
  std::printf("peak RSS of the whole run %.1f MB\n", peak_rss_mb());
}
