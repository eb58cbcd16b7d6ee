#pragma once
// A portable update job whose old and new versions are shell scripts that log their
// start (arguments, PORTABLE_EXECUTABLE_FILE, NODE_OPTIONS, pid) to one file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/sha256.hpp"
#include "support/temp_folder.hpp"
#include "update/apply/apply_options.hpp"

namespace vellumry::test_support {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kNonce = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr std::uint32_t kNoProcess = 2147483646;

inline std::string healthy_json(const std::string& nonce) {
  return std::string(R"({"id":")") + kId + R"(","version":"1.4.0","nonce":")" + nonce + R"(","pid":1})";
}

// The apply's polls and limits cut down so that a whole apply takes a second or two.
inline update::ApplyTimings fast_timings() {
  return {.old_process_poll = 10ms,
          .old_process_checks = 3,
          .health_poll = 20ms,
          .health_settle = 600ms,
          .restore_attempts = 3,
          .restore_pause = 10ms,
          .setup_poll = 10ms,
          .setup_polls = 100,
          .kill_wait = 2s};
}

// Runs `apply` in a child process whose checkpoint kills it when it reaches `step`;
// answers once the child is gone, whether it ended killed there.
inline bool killed_at_step(const std::string& step, update::ApplyOptions& options, const std::function<bool()>& apply) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    options.checkpoint = [&](std::string_view reached) {
      if (reached == step) ::kill(::getpid(), SIGKILL);
    };
    ::_exit(apply() ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct PortableJob {
  TempFolder temp;
  fs::path target = temp / "app/vellumry";
  fs::path folder = temp / "data/updates" / kId;
  fs::path log = temp / "log";
  std::string old_bytes;
  std::string new_bytes;
  update::UpdateJob job;
  update::ApplyOptions options;
  std::mutex words_lock;
  std::vector<std::string> words;

  // `behaviour` is the new version's shell text after its start is logged.
  explicit PortableJob(const std::string& behaviour) {
    old_bytes = "#!/bin/sh\necho \"previous $*|$PORTABLE_EXECUTABLE_FILE|${NODE_OPTIONS-none}|$$\" >> '" +
                log.string() + "'\nexec sleep 30\n";
    new_bytes = "#!/bin/sh\necho \"new $*|$PORTABLE_EXECUTABLE_FILE|${NODE_OPTIONS-none}|$$\" >> '" + log.string() +
                "'\nH='" + (folder / "healthy.json").string() + "'\n" + behaviour + "\n";
    write_text(target, old_bytes);
    ::chmod(target.c_str(), 0751);
    write_text(folder / "payload.exe", new_bytes);
    ::chmod((folder / "payload.exe").c_str(), 0700);
    job.id = kId;
    job.manifest.version = "1.4.0";
    job.target = target;
    job.old_hash = crypto::sha256_hex(old_bytes);
    job.nonce = kNonce;
    job.old_pid = kNoProcess;
    job.folder = folder;
    job.payload = folder / "payload.exe";
    job.manifest.exe.sha256 = crypto::sha256_hex(new_bytes);
    options.health_limit = 1500ms;
    options.timings = fast_timings();
    options.report = [this](std::string_view word) {
      std::lock_guard lock(words_lock);
      words.emplace_back(word);
    };
  }
  ~PortableJob() {
    // Every started script logged its pid last; none may outlive the test.
    std::istringstream lines(read_text(log));
    for (std::string line; std::getline(lines, line);) ::kill(std::stoi(line.substr(line.rfind('|') + 1)), SIGKILL);
  }
  std::string result() { return read_text(folder / "result.json"); }
  unsigned mode(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }
  std::string log_lines(const std::string& who) {
    std::string out;
    std::istringstream lines(read_text(log));
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(who)) out += line.substr(0, line.rfind('|')) + "\n";
    }
    return out;
  }
};

inline std::string write_health(const std::string& nonce) {
  return "printf '%s' '" + healthy_json(nonce) + "' > \"$H.part\" && mv \"$H.part\" \"$H\"";
}

}  // namespace vellumry::test_support
