#pragma once
// What the running program does when its event loop ends, and when the user starts it a
// second time.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/guarded.hpp"
#include "common/result.hpp"
#include "main/app_state.hpp"
#include "main/task_runtime.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// How long the exit waits for notebook tasks already asked for: long enough for a save
// to land, short enough that a task waiting on the user (a folder picker) cannot hold
// the exit.
inline constexpr std::chrono::milliseconds kExitNotebookWait{5000};

// The shell's run-event handler: acts on the exit event only.
shell::RunEventHandler make_run_event_handler(SharedVault vault, SharedStickies stickies);

// The single-instance callback: brings the notebook window forward (shown only outside
// test mode). The forwarded arguments and folder are not looked at.
void on_second_instance(shell::App& app, bool test_mode, const std::vector<std::string>& args, const std::string& cwd);

// The exit, in order: wait (bounded) for the notebook tasks in flight, take and release
// the notebook lock so that an operation holding it ends first, then save the sticky
// layout under its own lock. The two locks are never held together.
template <typename Notebook, typename NotebookMutex, typename Layout, typename Save>
void finish_at_exit(Guarded<Notebook, NotebookMutex>& notebook, Guarded<Layout>& layout, InFlight& notebook_tasks,
                    std::chrono::milliseconds bound, Save&& save) {
  (void)notebook_tasks.wait_until_none(bound);
  (void)notebook.lock();
  // A failed save keeps the previous file; the changes of the last second are lost.
  layout.with([&](Layout& value) { (void)save(value); });
}

}  // namespace vellumry
