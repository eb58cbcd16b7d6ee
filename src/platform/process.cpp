#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "common/os_error.hpp"

extern char** environ;

namespace vellumry::process {
namespace {

int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// True when the pidfd reports the process as ended (a zombie included); also true when
// the state cannot be read, since callers then treat the process as gone.
bool pidfd_ended(int pidfd, int timeout_ms) {
  pollfd entry{pidfd, POLLIN, 0};
  for (;;) {
    int ready = ::poll(&entry, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;
  }
}

bool stripped_name(std::string_view name) {
  std::string upper;
  for (char c : name) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return upper.starts_with("PORTABLE_EXECUTABLE_") || upper == "NODE_OPTIONS" || upper == "ELECTRON_RUN_AS_NODE";
}

std::vector<std::string> own_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace

StartedProcess& StartedProcess::operator=(StartedProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    ended_ = std::exchange(other.ended_, false);
    exit_code_ = std::exchange(other.exit_code_, std::nullopt);
  }
  return *this;
}

StartedProcess::~StartedProcess() { release(); }

void StartedProcess::release() {
  if (ended_ && pidfd_ >= 0) {
    siginfo_t info{};
    ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
}

void StartedProcess::reap() {
  if (ended_ || pid_ <= 0) return;
  siginfo_t info{};
  // WNOWAIT keeps the zombie, and with it the id of the child's group, until release.
  if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
    if (info.si_code == CLD_EXITED) exit_code_ = info.si_status;
  }
  ended_ = true;
}

bool StartedProcess::running() {
  if (ended_ || pidfd_ < 0) return false;
  if (!pidfd_ended(pidfd_, 0)) return true;
  reap();
  return false;
}

bool StartedProcess::wait_for_exit(std::chrono::milliseconds limit) {
  if (ended_ || pidfd_ < 0) return true;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (pidfd_ended(pidfd_, static_cast<int>(std::max<std::int64_t>(0, left.count())))) {
      reap();
      return true;
    }
    if (left.count() <= 0) return false;
  }
}

void StartedProcess::kill_tree(std::chrono::milliseconds limit) {
  if (!running()) return;
  // The child leads its own session and group, and is not reaped yet, so neither id
  // can belong to anyone else.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  wait_for_exit(limit);
}

void StartedProcess::end_group() {
  if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

std::vector<std::string> cleaned_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> kept;
  for (auto& entry : own_environment()) {
    auto eq = entry.find('=');
    std::string_view name = std::string_view(entry).substr(0, eq);
    if (stripped_name(name)) continue;
    bool replaced = false;
    for (const auto& [key, value] : extra) replaced = replaced || key == name;
    if (!replaced) kept.push_back(std::move(entry));
  }
  for (const auto& [key, value] : extra) kept.push_back(key + "=" + value);
  return kept;
}

Result<StartedProcess> launch_process(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                      const LaunchOptions& options) {
  std::vector<std::string> env_text =
      options.clean_environment ? cleaned_environment(options.extra_environment) : own_environment();
  if (!options.clean_environment) {
    for (const auto& [key, value] : options.extra_environment) env_text.push_back(key + "=" + value);
  }
  std::vector<char*> envp;
  envp.reserve(env_text.size() + 1);
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigfillset(&defaults);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fail(os_error_text(error));
  int pidfd = open_pidfd(pid);
  if (pidfd < 0) {
    // Without a pidfd the child cannot be watched safely; end it rather than lose it.
    int saved = errno;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return fail(os_error_text(saved));
  }
  ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return StartedProcess(pid, pidfd);
}

bool process_running(std::uint32_t pid) {
  if (pid == 0 || pid > 0x7fffffffu) return false;
  int pidfd = open_pidfd(static_cast<pid_t>(pid));
  if (pidfd < 0) return false;
  bool ended = pidfd_ended(pidfd, 0);
  ::close(pidfd);
  return !ended;
}

}  // namespace vellumry::process
