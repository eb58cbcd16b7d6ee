#pragma once
// Start-up's calls into the subsystems whose own work lands later: the one-time copy of
// the notebook and the sticky-layout save loop.
#include <filesystem>
#include <future>

#include "main/app_state.hpp"

namespace vellumry {

// Takes the notebook lock, signals start-up, makes the one-time copy and releases the lock.
void before_native_snapshot_thread(std::promise<void> started, std::filesystem::path data_dir,
                                   std::filesystem::path notebook_dir, SharedVault vault);

// Saves the sticky layout once a second when it changed; never returns.
[[noreturn]] void sticky_tick_loop(SharedStickies stickies);

}  // namespace vellumry
