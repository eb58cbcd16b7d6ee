#pragma once
// Before the notebook page saves for a close, a reload, a lock or an update, every sticky
// window sends the edit it has not sent yet, so that the notebook merges it into that save.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sticky/sticky_page_events.hpp"

namespace vellumry::shell {
class App;
}

namespace vellumry::sticky {

// How long the sticky pages have to send their last edit: the page's own delay before an
// edit goes out is 150 ms.
inline constexpr std::chrono::milliseconds kFlushWait{1000};

// Touched on the UI thread only.
struct StickyFlush {
  std::set<std::string> waiting;            // windows asked that have not answered yet
  std::vector<std::function<void()>> then;  // run once, when the flush ends
  std::uint64_t round = 0;
};
using SharedStickyFlush = std::shared_ptr<StickyFlush>;

// Asks every sticky window whose page listens to send its last edit, then runs `then`
// once each has answered or after kFlushWait, whichever comes first; at once when no page
// listens. A request while a flush runs joins it.
void flush_sticky_windows(shell::App& app, const SharedStickyFlush& flush, std::function<void()> then);

// A sticky window's answer: its last edit has gone out.
void sticky_window_flushed(StickyFlush& flush, const std::string& label);

}  // namespace vellumry::sticky
