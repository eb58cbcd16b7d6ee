/*
 * Starts real children through `launch_clean_process`, mostly small shell scripts written to a
 * temporary folder, and checks them from outside. The launch tests read the child's environment,
 * descriptors and session from /proc, or the error text when exec fails. The watch tests compare
 * two views of a process: `process_running`, which knows just a number, and the launched handle,
 * which also collects the exit code. Children run on their own, so the tests poll with a bound
 * instead of expecting a state at once.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include "platform/process.hpp"
#include "support/temp_folder.hpp"

namespace vellumry {
namespace {

using namespace std::chrono_literals;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;

// The `#!/bin/sh` line and mode 0755 let exec run the file directly, with no shell named by the
// caller.
std::filesystem::path script(const TempFolder& temp, const std::string& name, const std::string& body) {
  auto path = temp / name;
  write_text(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// Polls for about 5 s (500 times 10 ms). The last look decides the result, so a file that appears
// during the final sleep still counts.
bool wait_for_file(const std::filesystem::path& path) {
  for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(10ms);
  return std::filesystem::exists(path);
}

// The child records its arguments and then becomes `sleep`, whose environment,
// descriptors and session are read from /proc while it runs.
TEST(ProcessLaunch, ChildGetsCleanedEnvironmentOwnSessionNullStreamsAndOnlyThreeDescriptors) {
  TempFolder temp;
  auto args = temp / "args";
  // `printf '%s|'` repeats its format for each argument, so "two words" shows as one item if it
  // arrived whole. The list is written to a `.part` file and renamed, so the waiting test cannot
  // read half of it. `exec` keeps the process id, so /proc/<pid> goes on describing the launched
  // child.
  auto recorder = script(temp, "record.sh",
                         "printf '%s|' \"$@\" > '" + args.string() + ".part' && mv '" + args.string() + ".part' '" +
                             args.string() + "'\nexec sleep 30\n");
  // A descriptor of ours without close-on-exec must still not reach the child.
  int leaked = ::open("/dev/null", O_RDONLY);
  // A number below 3 would be one of the standard streams, which the child has in any case, and
  // would prove nothing about leaks.
  ASSERT_GE(leaked, 3);
  // Near misses stand beside the names to be removed: `NODE_OPTIONSX` and `PORTABLE_EXECUTABLE`
  // must survive, while the lower-case `portable_executable_dir` must go.
  const std::pair<const char*, const char*> vars[] = {
      {"PORTABLE_EXECUTABLE_FILE", "/x"}, {"portable_executable_dir", "/y"}, {"NODE_OPTIONS", "--z"},
      {"ELECTRON_RUN_AS_NODE", "1"},      {"NODE_OPTIONSX", "kept"},         {"PORTABLE_EXECUTABLE", "kept"},
      {"VELLUMRY_KEPT", "kept"}};
  for (auto [name, value] : vars) ::setenv(name, value, 1);
  // `PORTABLE_EXECUTABLE_FILE` is both inherited as /x and passed here as /target/vellumry. The
  // child must see the passed value, so removing inherited names must not take the additions with
  // them.
  auto started = process::launch_clean_process(recorder, {"--vellumry-apply-update=abc", "two words"},
                                               {{"PORTABLE_EXECUTABLE_FILE", "/target/vellumry"}});
  // Undone before the first assertion on the launch, so a failure there does not leave these
  // variables to later tests in this program.
  for (auto [name, value] : vars) ::unsetenv(name);
  ::close(leaked);
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(wait_for_file(args));
  EXPECT_EQ(read_text(args), "--vellumry-apply-update=abc|two words|");
  const auto proc = std::filesystem::path("/proc") / std::to_string(started->pid());
  // The argument file appears before the script reaches `exec`, so the process may still be the
  // shell, with descriptors of its own. Wait until the command line names `sleep`.
  for (int i = 0; i < 500 && read_text(proc / "cmdline").find("sleep") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
  }

  std::string environment = read_text(proc / "environ");
  // Entries are NUL-separated: an entry matches only at the start of one.
  const std::string nul(1, '\0');
  // The NUL put in front of the whole text lets the first entry match like the others.
  auto has = [&](const std::string& entry) { return (nul + environment).find(nul + entry) != std::string::npos; };
  for (const char* gone :
       {"portable_executable_dir=", "NODE_OPTIONS=", "ELECTRON_RUN_AS_NODE=", "PORTABLE_EXECUTABLE_FILE=/x"}) {
    EXPECT_FALSE(has(gone)) << gone;
  }
  for (const char* kept : {"NODE_OPTIONSX=kept", "PORTABLE_EXECUTABLE=kept", "VELLUMRY_KEPT=kept",
                           "PORTABLE_EXECUTABLE_FILE=/target/vellumry"}) {
    EXPECT_TRUE(has(kept)) << kept;
  }
  // `sleep` opens locale files for a moment while it starts; an inherited descriptor
  // would stay.
  std::set<std::string> fds;
  for (int i = 0; i < 200; ++i, std::this_thread::sleep_for(10ms)) {
    fds.clear();
    for (const auto& entry : std::filesystem::directory_iterator(proc / "fd")) fds.insert(entry.path().filename());
    // Three entries only end the wait early; the comparison below checks which three they are.
    if (fds.size() == 3) break;
  }
  EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
  for (const char* fd : {"0", "1", "2"}) EXPECT_EQ(std::filesystem::read_symlink(proc / "fd" / fd), "/dev/null");
  std::string stat = read_text(proc / "stat");
  // The second field of stat is the command name in parentheses, which may itself hold spaces or
  // parentheses. Reading starts two characters after the last ')', at the state field.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state, ppid, pgrp, session;
  fields >> state >> ppid >> pgrp >> session;
  EXPECT_EQ(session, std::to_string(started->pid())) << "the child leads a new session";
  EXPECT_EQ(pgrp, std::to_string(started->pid()));
  process::kill_process_tree(*started, 5s);
}

// Both failures must come back from the launch call itself, not as a child that starts and then
// exits. Error 2 is a missing file; error 13 is a file that exists but, with mode 0644, has no
// execute bit.
TEST(ProcessLaunch, ExecFailureIsReportedWithTheSystemText) {
  TempFolder temp;
  auto missing = process::launch_clean_process(temp / "absent", {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("(os error 2)"), std::string::npos) << missing.error();

  auto plain = temp / "plain";
  write_text(plain, "not a program");
  ::chmod(plain.c_str(), 0644);
  auto refused = process::launch_clean_process(plain, {});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("(os error 13)"), std::string::npos) << refused.error();
}

TEST(ProcessWatch, RunningEndedZombieAndFreeIds) {
  TempFolder temp;
  auto sleeper = script(temp, "sleep.sh", "exec sleep 30\n");
  auto started = process::launch_clean_process(sleeper, {});
  ASSERT_TRUE(started);
  auto pid = static_cast<std::uint32_t>(started->pid());
  EXPECT_TRUE(process::process_running(pid));
  EXPECT_TRUE(started->running());

  auto quick = process::launch_clean_process(script(temp, "quick.sh", "exit 7\n"), {});
  ASSERT_TRUE(quick);
  auto quick_pid = static_cast<std::uint32_t>(quick->pid());
  // Ended but not reaped: a zombie is no longer running.
  for (int i = 0; i < 500 && process::process_running(quick_pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(process::process_running(quick_pid));
  // The exit status must still be there to collect after the polling above, so `process_running`
  // may not use it up.
  EXPECT_TRUE(quick->wait_for_exit(5s));
  EXPECT_EQ(quick->exit_code(), 7);

  // 0 is no process to ask about (to `kill` it means the caller's own group), and 0x7fffffff lies
  // above the highest id Linux gives out.
  EXPECT_FALSE(process::process_running(0));
  EXPECT_FALSE(process::process_running(0x7fffffffu));
  process::kill_process_tree(*started, 5s);
  EXPECT_FALSE(started->running());
  EXPECT_FALSE(process::process_running(pid));
}

TEST(ProcessWatch, KillTreeEndsGrandchildrenAndLeavesEndedProcessAlone) {
  TempFolder temp;
  auto pid_file = temp / "grandchild";
  // `$!` is the id of the background `sleep`, and `wait` keeps the shell alive as its parent until
  // the tree is killed.
  auto parent = script(temp, "tree.sh", "sleep 60 & echo $! > '" + pid_file.string() + "'; wait\n");
  auto started = process::launch_clean_process(parent, {});
  ASSERT_TRUE(started);
  ASSERT_TRUE(wait_for_file(pid_file));
  // The redirection creates the file before `echo` fills it, and `stoul` throws on empty text, so
  // the number gets a moment to arrive.
  std::this_thread::sleep_for(50ms);
  auto grandchild = static_cast<std::uint32_t>(std::stoul(read_text(pid_file)));
  ASSERT_TRUE(process::process_running(grandchild));

  auto begun = std::chrono::steady_clock::now();
  process::kill_process_tree(*started, 5s);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
  EXPECT_FALSE(started->running());
  EXPECT_EQ(started->exit_code(), std::nullopt) << "ended by the signal";
  // The grandchild is not ours to wait for; after its parent dies another process reaps it, so its
  // end is polled for.
  for (int i = 0; i < 500 && process::process_running(grandchild); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(process::process_running(grandchild));

  auto done = process::launch_clean_process(script(temp, "done.sh", "exit 0\n"), {});
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->wait_for_exit(5s));
  process::kill_process_tree(*done, 1s);
  EXPECT_EQ(done->exit_code(), 0) << "an ended process keeps its own outcome";
}

}  // namespace
}  // namespace vellumry
