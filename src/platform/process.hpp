#pragma once
// Starting, watching and ending other processes of the update: the apply process, the
// new version, the setup. Each child gets its own session (so it outlives the parent's
// terminal and can be ended with everything it started), /dev/null streams and no
// descriptor above 2 (no lock or socket of ours reaches it).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace vellumry::process {

// A child that was started. An ended child stays a zombie until this object lets go of
// it, so neither its id nor its group's id is reused while this object can signal them.
class StartedProcess {
 public:
  StartedProcess() = default;
  StartedProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  StartedProcess(StartedProcess&& other) noexcept { *this = std::move(other); }
  StartedProcess& operator=(StartedProcess&& other) noexcept;
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;
  ~StartedProcess();

  pid_t pid() const { return pid_; }
  // False once the process ended (it is then reaped) or its state cannot be read.
  bool running();
  // Waits at most `limit` for the end; true when it ended.
  bool wait_for_exit(std::chrono::milliseconds limit);
  // The exit code once it ended normally; nullopt while running or after a signal.
  std::optional<int> exit_code() const { return exit_code_; }
  bool ended() const { return ended_; }
  // Ends the process group the child leads (its whole session), then waits at most
  // `limit` for the child itself. A process that already ended gets no signal.
  void kill_tree(std::chrono::milliseconds limit);
  // Ends whatever is left in the child's group, also after the child itself ended.
  void end_group();
  // Gives up watching: the child runs on unobserved.
  void release();

 private:
  void reap();
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool ended_ = false;
  std::optional<int> exit_code_;
};

struct LaunchOptions {
  // Strip the variables that would make the child believe it is a portable copy or a
  // script host; else the environment passes unchanged.
  bool clean_environment = true;
  // Set after cleaning: the apply names the portable copy it starts.
  std::vector<std::pair<std::string, std::string>> extra_environment;
};

// The environment a cleaned child receives: this process's environment minus every
// variable whose upper-cased name begins with "PORTABLE_EXECUTABLE_" or is exactly
// "NODE_OPTIONS" or "ELECTRON_RUN_AS_NODE", then `extra` set.
std::vector<std::string> cleaned_environment(const std::vector<std::pair<std::string, std::string>>& extra = {});

// Starts `program` with `arguments` in a new session; an exec failure is reported here.
Result<StartedProcess> launch_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                      const LaunchOptions& options);

inline Result<StartedProcess> launch_clean_process(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    std::vector<std::pair<std::string, std::string>> extra_environment = {}) {
  return launch_process(program, arguments, {true, std::move(extra_environment)});
}

// Whether a process of that id runs; a zombie (ended, not yet reaped) counts as ended,
// and an id that cannot be opened counts as not running.
bool process_running(std::uint32_t pid);

// The bound on every wait for a signalled process to end.
inline constexpr std::chrono::milliseconds kKillWaitLimit{10'000};

// Ends a started process and everything it started (its session's process group).
inline void kill_process_tree(StartedProcess& process, std::chrono::milliseconds limit = kKillWaitLimit) {
  process.kill_tree(limit);
}

}  // namespace vellumry::process
