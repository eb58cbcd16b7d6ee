/*
 * Construction starts the script with its standard input and output on pipes and blocks until the
 * first output line ends or the pipe closes. A port read from that line is the only sign of
 * success, so callers check ready() before using the peer. The input pipe's write end is held
 * until destruction, when closing it tells the script to stop.
 */
#pragma once
// A fake peer written in Node (tests/servers/) as a child process. The script prints
// {"port": N} on its first line and ends when its standard input closes, so the peer
// never outlives the test that started it.
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vellumry::test_support {

class NodePeer {
 public:
  // `script` is relative to tests/servers/; `tls_dir` is handed on as VELLUMRY_TEST_TLS_DIR.
  NodePeer(const std::string& script, const std::vector<std::string>& args, const std::string& source_dir,
           const std::string& tls_dir) {
    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting the write end of its own input, which would
    // stop it from ever seeing end of file. The copies made by dup2 on 0 and 1 stay open.
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> argv_text = {"node", source_dir + "/tests/servers/" + script};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers refer into argv_text, which must not change until the spawn is done.
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string tls = "VELLUMRY_TEST_TLS_DIR=" + tls_dir;
    std::vector<char*> env;
    for (char** entry = environ; *entry; ++entry) {
      // An inherited value is left out so that the child sees only the one added below.
      if (!std::string_view(*entry).starts_with("VELLUMRY_TEST_TLS_DIR=")) env.push_back(*entry);
    }
    env.push_back(tls.data());
    env.push_back(nullptr);
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // Parsing without exceptions turns an empty or broken line into a non-object, leaving the port
    // at 0.
    if (auto parsed = nlohmann::json::parse(line, nullptr, false); parsed.is_object() && parsed["port"].is_number()) {
      port_ = parsed["port"];
    }
  }
  ~NodePeer() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ <= 0) return;
    int status = 0;
    // Allows about two seconds (100 × 20 ms) for a clean end. Once the child is reaped here, the
    // next waitpid returns -1, not 0, so the kill is skipped.
    for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20'000);
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  NodePeer(const NodePeer&) = delete;
  NodePeer& operator=(const NodePeer&) = delete;

  bool ready() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace vellumry::test_support
