// The update of an installed copy with the real programs: the test setup installs the
// test program (1.3.3) into a temporary home, and the next release's setup (1.3.4) is
// run over it by the apply, which starts the installed new version and waits for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

#include "common/json.hpp"
#include "crypto/sha256.hpp"
#include "net/build_config.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"
#include "support/update_feed.hpp"
#include "update/apply/installed_apply.hpp"
#include "update/installed/inventory.hpp"
#include "update/installed/registry.hpp"
#include "update/installed/verify_installation.hpp"
#include "update/job/job.hpp"
#include "update/release/trust.hpp"
#include "update/service/wiring.hpp"

// The programs come from the full build; a build without the program has none.
#if !defined(VELLUMRY_SETUP_TEST_BIN)
#define VELLUMRY_SETUP_TEST_BIN ""
#define VELLUMRY_SETUP_TEST_NEXT_BIN ""
#define VELLUMRY_TEST_NEXT_BIN ""
#endif

namespace vellumry::update {
namespace {

using namespace std::chrono_literals;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;
namespace fs = std::filesystem;

constexpr const char* kJobId = "5b1e7c2a-8d4f-4a6b-9c3e-2f7a1d0b6e54";
constexpr const char* kJobNonce = "c4a2e9f1-3b7d-4e8a-a5c6-9d0f2b4e7a13";

// Sets variables of this process (the programs the apply starts inherit them) and puts
// the previous values back.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) set(name, value);
  }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// Processes whose executable is `path`.
std::vector<pid_t> running_at(const fs::path& path) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_error;
    if (fs::read_symlink(entry.path() / "exe", link_error) != path) continue;
    const std::string stat = read_text(entry.path() / "stat");
    if (stat.find(") Z ") == std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// A temporary home with the test program installed by its setup, and a signed installed
// job for the next release, as the old copy's download leaves it.
struct RealInstallation {
  TempFolder temp;
  fs::path home = temp / "home";
  fs::path data = temp / "app-data";
  fs::path app = temp / "share/vellumry/app";
  fs::path exe = app / "vellumry";
  fs::path job_folder = data / "updates" / kJobId;
  std::optional<ScopedEnvironment> environment;
  InstallationProfile profile = installation_identity(data);
  std::string old_bytes;
  std::string next_bytes;

  void SetUp() {
    fs::create_directories(temp / "runtime");
    ::chmod((temp / "runtime").c_str(), 0700);
    environment.emplace(std::map<std::string, std::optional<std::string>>{
        {"HOME", home.string()},
        {"XDG_DATA_HOME", (temp / "share").string()},
        {"QUORVALE_NOTES_TEST_DIR", temp.path().string()},
        {"XDG_RUNTIME_DIR", (temp / "runtime").string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellumry-test"},
        {"GDK_BACKEND", "x11"},
        {"PORTABLE_EXECUTABLE_FILE", std::nullopt},
        {"VELLUMRY_TEST_CDP_PORT", std::nullopt},
    });
    test_support::ChildProcess setup(VELLUMRY_SETUP_TEST_BIN, {"/S", "/currentuser"}, {}, temp.path());
    ASSERT_EQ(setup.wait_for_exit(120s), 0) << "the test setup installs the old version";
    ASSERT_EQ(display_version(), "\"1.3.3\"");
    old_bytes = read_text(exe);
    next_bytes = read_text(VELLUMRY_TEST_NEXT_BIN);
    const std::string setup_bytes = read_text(VELLUMRY_SETUP_TEST_NEXT_BIN);

    write_text(job_folder / "payload.exe", next_bytes);
    write_text(job_folder / "installer.exe", setup_bytes);
    ::chmod((job_folder / "payload.exe").c_str(), 0700);
    ::chmod((job_folder / "installer.exe").c_str(), 0700);
    Json manifest = test_support::manifest_json("1.3.4", next_bytes, update::now_ms());
    manifest["assets"]["installer"] = {{"url", std::string(test_support::kFeed) + "releases/v1.3.4/vellumry-setup.exe"},
                                       {"size", setup_bytes.size()},
                                       {"sha256", crypto::sha256_hex(setup_bytes)}};
    const std::string manifest_text = compact_json(manifest);
    write_text(job_folder / "manifest.json", manifest_text);
    write_text(job_folder / "manifest.json.sig", test_support::sign("stable-active.pem", manifest_text));
    write_text(job_folder / "job.json", compact_json(Json{{"id", kJobId},
                                                          {"kind", "installed"},
                                                          {"channel", "stable"},
                                                          {"version", "1.3.4"},
                                                          {"target", exe.string()},
                                                          {"oldHash", crypto::sha256_hex(old_bytes)},
                                                          {"oldPid", 2147483646},
                                                          {"nonce", kJobNonce}}));
  }
  ~RealInstallation() {
    // Whatever the apply started (the new version, or the previous one again) ends here.
    for (pid_t pid : running_at(exe)) ::kill(-pid, SIGKILL);
  }

  std::string display_version() {
    auto key = open_registry_key(profile, profile.uninstall_key);
    if (!key) return key.error();
    auto value = read_registry_value(*key, "DisplayVersion");
    return value ? compact_json(value->data) : "absent";
  }

  Status apply(std::vector<std::string>& words) {
    auto trust = update::compiled_update_trust(net::build_config());
    if (!trust) return fail(trust.error());
    auto job = update::load_update_job(data, kJobId, *trust, /*check_freshness=*/true);
    if (!job) return fail(job.error());
    ApplyOptions options;
    options.installation = installation_identity(data);
    // A real program under a loaded test machine may take a while to open its page.
    options.health_limit = 120s;
    options.timings.old_process_checks = 1;
    options.report = [&words](std::string_view word) { words.emplace_back(word); };
    return apply_installed_update(*job, data, options);
  }
  std::string result() { return read_text(job_folder / "result.json"); }
  fs::path beside(const std::string& suffix) { return app.string() + suffix + kJobId; }
};

bool programs_available() {
  return std::getenv("DISPLAY") && *VELLUMRY_SETUP_TEST_BIN && fs::exists(VELLUMRY_SETUP_TEST_BIN) &&
         fs::exists(VELLUMRY_SETUP_TEST_NEXT_BIN) && fs::exists(VELLUMRY_TEST_NEXT_BIN);
}

TEST(InstalledRealSetup, UpdatesTheCopyAndTheNewVersionConfirms) {
  if (!programs_available()) GTEST_SKIP() << "needs the test setups (full build) and a display";
  RealInstallation r;
  ASSERT_NO_FATAL_FAILURE(r.SetUp());
  const auto before = inventory_installation(r.app).value();
  std::vector<std::string> words;
  auto applied = r.apply(words);
  ASSERT_TRUE(applied) << applied.error() << "\n" << r.result();

  EXPECT_EQ(words, (std::vector<std::string>{"preparing", "waiting", "installing", "opening", "opened"}));
  EXPECT_EQ(r.result(), std::string(R"({"status":"complete","version":"1.3.4","backup":")") +
                            r.beside(".backup-").string() + "\"}");
  EXPECT_TRUE(read_text(r.exe) == r.next_bytes) << "the installed copy is the new version";
  EXPECT_EQ(r.display_version(), "\"1.3.4\"");
  EXPECT_NE(read_text(marker_path(r.app)).find("\"version\":\"1.3.4\""), std::string::npos);
  // The recovery copy is kept, whole, beside the installation.
  EXPECT_EQ(inventory_installation(r.beside(".backup-")).value(), before);

  // The installed new version itself confirmed, and its check holds for the copy in place.
  auto health = parse_json(read_text(r.job_folder / "healthy.json")).value();
  EXPECT_EQ(string_member(health, "version"), "1.3.4");
  EXPECT_EQ(string_member(health, "nonce"), kJobNonce);
  const auto running = running_at(r.exe);
  ASSERT_EQ(running.size(), 1u) << "the new version keeps running";
  EXPECT_EQ(health["pid"].get<int>(), running.front());
  EXPECT_TRUE(acknowledge_installed_health(r.job_folder, r.exe, r.data, "1.3.4"));
}

TEST(InstalledRealSetup, AFailingSetupRollsBackTheFolderAndTheRegistration) {
  if (!programs_available()) GTEST_SKIP() << "needs the test setups (full build) and a display";
  RealInstallation r;
  ASSERT_NO_FATAL_FAILURE(r.SetUp());
  // A folder where the command link goes: the new setup has replaced the program and
  // registered 1.3.4 when it meets it, and fails.
  const fs::path link = r.home / ".local/bin/vellumry";
  fs::remove(link);
  write_text(link / "keep", "a folder of the user's");
  const auto before = inventory_installation(r.app).value();
  std::vector<std::string> words;
  auto applied = r.apply(words);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "The installed update could not start. The previous application was restored.");

  EXPECT_EQ(words, (std::vector<std::string>{"preparing", "waiting", "installing", "restoring"}));
  EXPECT_EQ(r.result(), std::string(R"({"status":"rolled-back","version":"1.3.4","backup":")") +
                            r.beside(".backup-").string() + R"(","registrationRestored":true})");
  EXPECT_EQ(inventory_installation(r.app).value(), before);
  EXPECT_TRUE(read_text(r.exe) == r.old_bytes);
  EXPECT_EQ(r.display_version(), "\"1.3.3\"");
  EXPECT_FALSE(fs::exists(r.beside(".backup-")));
  EXPECT_TRUE(read_text(r.beside(".failed-") / "vellumry") == r.next_bytes) << "what the setup left is kept aside";
  EXPECT_EQ(read_text(link / "keep"), "a folder of the user's");

  // The previous version is started again from the restored folder.
  std::vector<pid_t> restarted;
  for (int n = 0; n < 100 && restarted.empty(); ++n, std::this_thread::sleep_for(50ms)) restarted = running_at(r.exe);
  EXPECT_EQ(restarted.size(), 1u);
}

}  // namespace
}  // namespace vellumry::update
