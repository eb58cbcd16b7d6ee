/*
 * Launches the setup, polls it and turns its exit code into a Status; a run that fails or outlasts
 * its polls has its processes ended before the error is returned.
 */
#include "update/installed/setup_runner.hpp"

#include <thread>

#include "platform/process.hpp"

namespace vellumry::update {

Status run_setup(const std::filesystem::path& setup, const std::filesystem::path& folder, const ApplyTimings& timings,
                 const SetupStarted& started_setup) {
  auto started = process::launch_process(setup, {"/S", "--updated", "/currentuser", "/D=" + folder.string()},
                                         {/*clean_environment=*/false, {}});
  if (!started) return fail(started.error());
  if (started_setup) started_setup(static_cast<std::uint32_t>(started->pid()));
  // The time limit is the product of two timings: 10 polls of 200 ms, for example, wait about 2
  // seconds.
  for (int poll = 0; poll < timings.setup_polls; ++poll) {
    if (!started->running()) {
      if (started->exit_code() == 0) return {};
      // Helpers a failed setup left behind must not write into the folder a rollback moves.
      started->end_group();
      return fail("Setup did not finish.");
    }
    std::this_thread::sleep_for(timings.setup_poll);
  }
  process::kill_process_tree(*started, timings.kill_wait);
  return fail("Setup timed out.");
}

}  // namespace vellumry::update
