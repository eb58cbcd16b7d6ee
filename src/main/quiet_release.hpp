#pragma once
// Returns the allocator's free memory once notebook work has been quiet for a while: a
// save of a large notebook frees tens of megabytes that would otherwise stay resident, and
// while the user types, saves follow each other too closely for a release after each.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "shell/shell.hpp"

namespace vellumry {

class QuietRelease {
 public:
  using Release = std::function<void()>;
  QuietRelease(std::chrono::milliseconds quiet, Release release);

  // Asks for the release `quiet` after this call on `app`'s UI thread; a later call made
  // within that time moves it on. Callable from any thread.
  void after_work(shell::App& app);

 private:
  struct Shared {
    std::atomic<std::uint64_t> latest{0};
    Release release;
  };
  std::chrono::milliseconds quiet_;
  std::shared_ptr<Shared> shared_;
};

// The program's own: after 2 s without notebook work, the release runs on a command
// worker, so the UI thread never walks the arenas.
QuietRelease& process_quiet_release();

}  // namespace vellumry
