/*
 * Bodies for two background threads: one runs the one-time copy under the notebook lock, the other
 * saves the sticky layout.
 */
#include "main/startup_services.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/startup_report.hpp"
#include "snapshot/before_native.hpp"
#include "vault/vault.hpp"

namespace vellumry {

void before_native_snapshot_thread(std::promise<void> started, std::filesystem::path data_dir,
                                   std::filesystem::path notebook_dir, SharedVault vault) {
  // The promise is handed over inside the lock, so start-up is not signalled before this thread
  // holds the notebook.
  vault->with([&](vault::Vault&) { snapshot::run_before_native_snapshot(std::move(started), data_dir, notebook_dir); });
}

void sticky_tick_loop(SharedStickies stickies) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A failed save is dropped; the next pass calls again.
    stickies->with([](sticky::StickyStore& layout) { (void)sticky::save_sticky_notes(layout); });
  }
}

}  // namespace vellumry
