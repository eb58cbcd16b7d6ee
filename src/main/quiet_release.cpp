#include "main/quiet_release.hpp"

#include "main/task_runtime.hpp"
#include "platform/free_memory.hpp"

namespace vellumry {

QuietRelease::QuietRelease(std::chrono::milliseconds quiet, Release release)
    : quiet_(quiet), shared_(std::make_shared<Shared>()) {
  shared_->release = std::move(release);
}

void QuietRelease::after_work(shell::App& app) {
  const std::uint64_t call = ++shared_->latest;
  app.post_after(quiet_, [shared = shared_, call] {
    if (shared->latest.load() == call) shared->release();
  });
}

QuietRelease& process_quiet_release() {
  static QuietRelease release(std::chrono::seconds(2), [] {
    // With no worker to be had, the memory stays until the next notebook work asks again.
    (void)command_runtime().submit([] { platform::return_free_memory(); });
  });
  return release;
}

}  // namespace vellumry
