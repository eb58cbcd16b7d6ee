/*
 * Builds a complete installation in a temporary folder and, on top of it, a job and options that
 * an apply can run with at once. The scripts and the cleanup share the log: each started version
 * appends a line ending in its pid, and the destructor kills those processes. Paths derive from
 * the temporary folder, so the member order matters.
 */
#pragma once
// An installation made the way the setup makes it, with its registration, and an update
// job of the installed kind for it. The old and new versions are shell scripts that log
// their start ("previous"/"new", arguments, pid) to one file.
#include <signal.h>
#include <sys/stat.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "apply_fixture.hpp"
#include "common/json.hpp"
#include "crypto/sha256.hpp"
#include "update/apply/apply_options.hpp"
#include "update/installed/registry.hpp"
#include "update/installed/verify_installation.hpp"

namespace vellumry::update {

using namespace std::chrono_literals;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;
namespace fs = std::filesystem;

inline void write_script(const fs::path& path, const std::string& body, unsigned mode = 0755) {
  write_text(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), mode);
}

// An installation made the way the setup makes it, with its registration.
struct Installation {
  // Declared first because the paths below are initialised from it in order; it is also destroyed
  // after them.
  TempFolder temp;
  fs::path data = temp / "data";
  fs::path app = temp / "share/vellumry/app";
  fs::path exe = app / "vellumry";
  fs::path log = temp / "log";
  InstallationProfile profile = installation_identity(data);
  std::string marker =
      std::string(R"({"schema":1,"appId":"software.quorvale.notes","guid":")") + std::string(kInstallationGuid) + "\"}";

  Installation() {
    // $$ is the shell's pid, and exec keeps it for the sleep, so the logged number still names the
    // running process.
    write_script(exe, "echo \"previous $*|$$\" >> '" + log.string() + "'\nexec sleep 30\n");
    write_text(marker_path(app), marker);
    write_text(app / "resources/icon.svg", "<svg/>");
    set(profile.app_key, "InstallLocation", {kRegText, app.string()});
    set(profile.app_key, "ShortcutName", {kRegText, "Vellumry"});
    set(profile.uninstall_key, "DisplayVersion", {kRegText, "1.3.3"});
    set(profile.uninstall_key, "EstimatedSize", {kRegNumber, 51200});
    set(profile.uninstall_key, "Comments", {kRegText, "not ours"});
  }
  ~Installation() {
    std::istringstream lines(read_text(log));
    // The pid follows the last bar: "previous |4321" gives 4321. A line without a number there
    // would make stoi throw.
    for (std::string line; std::getline(lines, line);) ::kill(std::stoi(line.substr(line.rfind('|') + 1)), SIGKILL);
  }
  void set(const std::string& key, const std::string& name, RegistryValue value) {
    ASSERT_TRUE(write_registry_value(profile, key, name, value));
  }
  // Text comes back as JSON with its quotes, as "\"1.3.3\"", so it cannot be confused with the
  // plain words for a missing key or value.
  std::string value(const std::string& key, const std::string& name) {
    auto opened = open_registry_key(profile, key);
    if (!opened) return "no key";
    auto read = read_registry_value(*opened, name);
    return read ? compact_json(read->data) : "absent";
  }
};

struct InstalledJob : Installation {
  update::UpdateJob job;
  update::ApplyOptions options;
  std::vector<std::string> words;
  std::mutex words_lock;
  InstalledJob() {
    job.id = test_support::kId;
    job.manifest.version = "1.4.0";
    job.target = exe;
    // The base class has already written the script, so there is a file to hash.
    job.old_hash = crypto::sha256_hex(read_text(exe));
    job.manifest.exe.sha256 = crypto::sha256_hex("the new version");
    job.nonce = test_support::kNonce;
    job.old_pid = test_support::kNoProcess;
    job.kind = update::InstallKind::installed;
    job.folder = data / "updates" / test_support::kId;
    job.setup = job.folder / "installer.exe";
    fs::create_directories(job.folder);
    options.installation = profile;
    options.health_limit = 1500ms;
    options.timings = test_support::fast_timings();
    options.timings.health_settle = 300ms;
    options.timings.setup_polls = 300;
    // The lambda holds this, so the job must stay where it was built. The lock guards the list
    // should words arrive from another thread.
    options.report = [this](std::string_view word) {
      std::lock_guard lock(words_lock);
      words.emplace_back(word);
    };
  }
  // A new version that logs its start and confirms its health.
  std::string new_version() {
    // The confirmation is written under a .part name and then renamed, so a reader never sees half
    // of it.
    return "echo \"new $*|$$\" >> '" + log.string() + "'\nH='" + (job.folder / "healthy.json").string() +
           "'\nprintf '%s' '" + test_support::healthy_json(test_support::kNonce) +
           "' > \"$H.part\" && mv \"$H.part\" \"$H\"\nexec sleep 30\n";
  }
  std::string result() { return read_text(job.folder / "result.json"); }
  std::string backup() { return app.string() + ".backup-" + test_support::kId; }
};

}  // namespace vellumry::update
