// The update service against a scripted feed: saved state, queue, check, download,
// the start-up update and the install road.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "crypto/sha256.hpp"
#include "files/atomic_write.hpp"
#include "os/file_ops.hpp"
#include "os/fs_space.hpp"
#include "support/temp_folder.hpp"
#include "support/update_feed.hpp"
#include "update/service/health.hpp"
#include "update/service/updater.hpp"

namespace vellumry::update {
namespace {

using test_support::kFeed;
using test_support::read_text;
using test_support::write_text;

// Read once, so every manifest dated with it and the fixed clock agree to the millisecond, and the
// expiry test can step exactly one millisecond past a limit.
const std::int64_t kNow = update::now_ms();
// 200,000 bytes: enough to arrive in many pieces and to show as 0.2 MB in the free-space message.
// Every byte is the same, so changing a single one to another letter is bound to break the hash.
const std::string kPayload(200'000, 'p');

// An updater wired to a scripted feed inside a temporary folder. Its callbacks hold `this`, so a
// Service has to stay where it was built: a copied or moved one would still report into the first.
// Tests drive `u` directly, then read back `published`, `launches` and the files under `temp`.
struct Service {
  test_support::TempFolder temp;
  test_support::ScriptedFeed feed;
  std::vector<Json> published;
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> launches;
  // Declared last and so destroyed first, while the feed and the lists its callbacks write to
  // still exist. It is assigned in the constructor body, after the target program has been
  // written.
  Updater u;

  // The default version is older than the 1.4.0 that offer() publishes, so a plain Service always
  // has something to update to.
  explicit Service(update::InstallKind kind = update::InstallKind::portable, std::string version = "1.3.3") {
    // These bytes are the installed program: a staged job records their SHA-256 as oldHash, and
    // the launch is refused once they change.
    write_text(temp / "app" / "vellumry", "old program");
    u = new_updater(UpdaterConfig{.data_dir = temp / "data",
                                  .version = version,
                                  .notebook_dirs = {temp / "notes"},
                                  .trust = test_support::test_trust(),
                                  .target = temp / "app" / "vellumry",
                                  .fetch = feed.fetch(),
                                  .publish = [this](const Json& s) { published.push_back(s); },
                                  .kind = kind,
                                  .can_update = true});
    u.settings.clock = [] { return kNow; };
    // Records what would have been started and reports success, so no real process runs.
    u.settings.launch = [this](const std::filesystem::path& program, const std::vector<std::string>& args) -> Status {
      launches.emplace_back(program, args);
      return {};
    };
    // Answers the temporary app folder for whatever it is asked, so a copy of the installed kind
    // can be tested with nothing really installed.
    u.settings.verify_installation =
        [this](const std::filesystem::path&,
               const std::vector<std::filesystem::path>&) -> Result<std::filesystem::path> { return temp / "app"; };
  }
  // Built from the current data_dir on each call, so it follows a test that points this Service at
  // another one's folder.
  std::filesystem::path state_file() { return u.settings.config.data_dir / "updates" / "state.json"; }
  // Publishes a signed manifest and serves the program at the address named in it. Call it before
  // breaking an answer: publishing again writes the manifest's answers anew and would undo the
  // damage.
  void offer(const std::string& version = "1.4.0", std::string_view payload = kPayload) {
    auto manifest = test_support::manifest_json(version, payload, kNow);
    feed.publish(manifest);
    feed.serve(manifest["assets"]["exe"]["url"], std::string(payload));
  }
  // Checks and downloads 1.4.0; answers the job id.
  std::string stage() {
    // The EXPECTs do not stop the test, so when a step fails the answer is an empty id; a caller
    // that goes on to build paths from it should assert on it first, as StagedJobOnLoad does.
    offer();
    EXPECT_EQ(check_for_update(u)["phase"], "available");
    EXPECT_EQ(download_update(u)["phase"], "ready");
    return u.saved.pending.value_or("");
  }
};

TEST(UpdateStatus, ACopyThatCannotUpdateSaysHowItIsUpdated) {
  // `says` is only a part of the message. /usr counts as package-managed but /usr/local does not,
  // and neither does /usr itself. The row with ".." shows that the path is resolved first:
  // /usr/../home/ada/build becomes /home/ada/build, so its /usr prefix must not decide.
  const struct {
    std::optional<std::filesystem::path> executable;
    const char* says;
  } cases[] = {
      {"/usr/bin/vellumry", "installed by a package manager: update it with that package manager"},
      {"/opt/vellumry/vellumry", "installed by a package manager"},
      {"/usr/local/bin/vellumry", "built from source and does not update itself: build it again"},
      {"/home/ada/vellumry/build/vellumry", "built from source and does not update itself"},
      {"/usr/../home/ada/build/vellumry", "built from source"},
      {"/usr", "built from source"},
      {std::nullopt, "This copy does not update itself."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.executable ? c.executable->string() : "no executable");
    const Updater u = new_updater(UpdaterConfig{.target = c.executable, .can_update = false});
    const Json status = update_status_json(u);
    EXPECT_EQ(status["phase"], "unavailable");
    const auto message = status["message"].get<std::string>();
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    // Whatever the reason given, the message must also name the setup program as the way to a copy
    // that updates itself.
    EXPECT_NE(message.find("vellumry-setup"), std::string::npos) << message;
  }
}

// A state that loads ends in idle with state_loaded set; one that is refused leaves state_loaded
// false, so the updater does not go on as if it had no floor.
TEST(UpdateState, LoadTable) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    const char* error;
  };
  // Floors are read strictly: an empty object or an empty string means no floor yet, while an
  // absent "floors", a number or a two-part version is an error. For failedVersion a wrong type
  // and a wrong version text give different messages.
  const std::vector<Case> cases = {
      {"no file", nullptr, nullptr},
      {"empty floors", R"({"floors":{},"pending":null,"queued":false,"failedVersion":null})", nullptr},
      {"empty stable floor", R"({"floors":{"stable":""},"pending":null,"queued":false,"failedVersion":null})", nullptr},
      {"dev floor a number", R"({"floors":{"dev":5}})", "The saved update floor could not be read."},
      {"floor not a version", R"({"floors":{"stable":"1.2"}})", "The saved update floor could not be read."},
      {"floors missing", R"({"pending":null})", "The saved update floor could not be read."},
      {"failedVersion a number", R"({"floors":{},"failedVersion":5})", "The saved update floor could not be read."},
      {"failedVersion not a version", R"({"floors":{},"failedVersion":"x"})", "Invalid release version."},
      {"not JSON", "{", "Invalid update state."},
  };
  for (const auto& c : cases) {
    Service s;
    if (c.text) write_text(s.state_file(), c.text);
    auto status = load_update_state(s.u);
    if (c.error) {
      EXPECT_EQ(test_support::error_text(status), c.error) << c.name;
      EXPECT_FALSE(s.u.live.state_loaded) << c.name;
    } else {
      ASSERT_TRUE(status) << c.name << ": " << status.error();
      EXPECT_EQ((*status)["phase"], "idle") << c.name;
      EXPECT_EQ((*status)["message"], "Updates are checked automatically.");
      EXPECT_TRUE(s.u.live.state_loaded);
    }
    // Loading with no state file must not create one: a first start leaves the disk as it was.
    if (!c.text) {
      EXPECT_FALSE(std::filesystem::exists(s.state_file())) << "nothing written";
    }
  }
  Service big;
  // Still valid JSON, as blanks may follow the object: 13 bytes of text and 65,537 blanks make
  // 65,550 bytes. Only the size can be the reason for refusing it.
  write_text(big.state_file(), R"({"floors":{}})" + std::string(65'537, ' '));
  EXPECT_EQ(test_support::error_text(load_update_state(big.u)), "Invalid update state.");

  Service odd;
  // A wrong type in pending or queued costs only that choice: both fall back to unset while the
  // floor beside them is kept. A wrong type in floors fails the whole load, because losing a floor
  // would let older releases in again.
  write_text(odd.state_file(), R"({"floors":{"stable":"1.3.0"},"pending":5,"queued":"true","failedVersion":null})");
  ASSERT_TRUE(load_update_state(odd.u));
  EXPECT_FALSE(odd.u.saved.pending);
  EXPECT_FALSE(odd.u.saved.queued);
  EXPECT_EQ(odd.u.saved.floor_stable, "1.3.0");
}

TEST(UpdateState, UnreadableStateIsNotTakenForNone) {
  Service s;
  write_text(s.temp / "data" / "updates", "a file where the folder belongs");  // ENOTDIR: no state
  EXPECT_TRUE(load_update_state(s.u));
  // With mode 0 on the folder the file exists but cannot be reached. Taking that for a first start
  // would drop the 1.3.3 floor, so the load has to fail. The mode is put back at the end because
  // an ordinary user cannot empty such a folder.
  Service locked;
  write_text(locked.state_file(), R"({"floors":{"stable":"1.3.3"}})");
  ::chmod((locked.temp / "data" / "updates").c_str(), 0);
  // Root passes over the permission bits and would read the file, so the refusal is only expected
  // of other users.
  if (::geteuid() != 0) {
    EXPECT_FALSE(load_update_state(locked.u));
    EXPECT_FALSE(locked.u.live.state_loaded);
  }
  ::chmod((locked.temp / "data" / "updates").c_str(), 0700);
}

TEST(UpdateState, StagedJobOnLoad) {
  struct Case {
    const char* result;  // result.json status, nullptr for none
    const char* phase;
    const char* message;
  };
  // Only no result at all, or "complete", leaves the staged job installable. "complete" is still
  // ready here because the program that loads it runs 1.3.3, not the staged 1.4.0. Every other
  // status, including the steps of an install cut short, becomes an error, and only a rollback
  // gets its own message.
  const std::vector<Case> cases = {
      {nullptr, "ready", "Update verified and ready to install."},
      {"complete", "ready", "Update verified and ready to install."},
      {"rolled-back", "error", "The update could not start. Your previous version was restored."},
      {"failed", "error", "The last update did not finish. Check for updates to try again."},
      {"rollback-needed", "error", "The last update did not finish. Check for updates to try again."},
      {"prepared", "error", "The last update did not finish. Check for updates to try again."},
      {"installed", "error", "The last update did not finish. Check for updates to try again."},
  };
  for (const auto& c : cases) {
    Service first;
    const std::string id = first.stage();
    ASSERT_FALSE(id.empty());
    // Queued on purpose, so the error rows can show that loading clears the queue and the ready
    // rows that it survives a restart.
    ASSERT_TRUE(toggle_update_queue(first.u)["queued"]);
    if (c.result) {
      write_text(first.temp / "data" / "updates" / id / "result.json",
                 compact_json(Json{{"status", c.result}, {"version", "1.4.0"}}));
    }
    Service next;  // a new process over the same folders
    // Both paths move over: the state and job live in the first data folder, and the job names the
    // first target. `first` must outlive `next`, since its temporary folder holds the files.
    next.u.settings.config.data_dir = first.u.settings.config.data_dir;
    next.u.settings.config.target = first.u.settings.config.target;
    auto status = load_update_state(next.u);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ((*status)["phase"], c.phase) << (c.result ? c.result : "none");
    EXPECT_EQ((*status)["message"], c.message);
    // The job id is kept even in the error rows; what stops another automatic try is failedVersion
    // and the cleared queue.
    EXPECT_EQ(next.u.saved.pending, id);
    // Read back from disk, not from memory: load_update_state itself has to save the failed
    // version, or the next start would try the same release again.
    auto saved = *parse_json(read_text(next.state_file()));
    if (std::string(c.phase) == "error") {
      EXPECT_EQ(saved["failedVersion"], "1.4.0");
      EXPECT_EQ(saved["queued"], false);
      EXPECT_EQ((*status)["queued"], false);
    } else {
      // This process downloaded nothing; the progress and version are restored from the staged
      // job.
      EXPECT_EQ((*status)["progress"], 100);
      EXPECT_EQ((*status)["availableVersion"], "1.4.0");
      EXPECT_EQ((*status)["queued"], true);
    }
  }
}

TEST(UpdateState, FinishedUpdateIsForgotten) {
  Service first;
  const std::string id = first.stage();
  // The same folders seen by a program that already is 1.4.0: the staged version is the running
  // one, so the job is done and pending is cleared in memory and on disk.
  Service updated(update::InstallKind::portable, "1.4.0");
  updated.u.settings.config.data_dir = first.u.settings.config.data_dir;
  updated.u.settings.config.target = first.u.settings.config.target;
  auto status = load_update_state(updated.u);
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["phase"], "idle");
  EXPECT_FALSE(updated.u.saved.pending);
  EXPECT_EQ((*parse_json(read_text(updated.state_file())))["pending"], nullptr);
}

TEST(UpdateQueue, TogglesAndReportsAFailedSave) {
  Service s;
  EXPECT_EQ(toggle_update_queue(s.u)["phase"], "idle");  // nothing staged: unchanged
  s.stage();
  // Toggling flips the saved choice and the message with it, and each flip is on disk by the time
  // the call returns.
  auto on = toggle_update_queue(s.u);
  EXPECT_EQ(on["message"], "This update will install the next time you open Vellumry.");
  EXPECT_EQ(on["queued"], true);
  EXPECT_EQ((*parse_json(read_text(s.state_file())))["queued"], true);
  auto off = toggle_update_queue(s.u);
  EXPECT_EQ(off["message"], "Update verified and ready to install.");
  EXPECT_EQ(off["queued"], false);
  {
    // Makes the first rename fail as on a full drive, so the new state never takes the place of
    // the old file. The fault lasts to the end of this block.
    file_ops::FaultInjection fault(file_ops::Op::rename, 1, ENOSPC);
    auto failed = toggle_update_queue(s.u);
    EXPECT_EQ(failed["phase"], "error");
    // 28 is ENOSPC on Linux: the system's own reason has to reach the message.
    EXPECT_NE(failed["message"].get<std::string>().find("(os error 28)"), std::string::npos) << failed;
    EXPECT_EQ(failed["queued"], true);  // the choice made stays in memory
  }
}

TEST(FeedCheck, Outcomes) {
  {
    Service s;  // nothing published: 404
    EXPECT_EQ(check_for_update(s.u)["phase"], "current");
  }
  {
    Service s;
    s.offer();
    // A manifest without its signature is a damaged feed, not an empty one: "current" here would
    // hide a half-published release.
    s.feed.answers.erase(std::string(kFeed) + "stable.json.sig");
    auto status = check_for_update(s.u);
    EXPECT_EQ(status["phase"], "error");
    EXPECT_EQ(status["message"], kFeedDamaged);
  }
  {
    Service s;
    s.offer();
    // A redirect is an error like any other unexpected status, even though the manifest's body and
    // signature are in order.
    s.feed.answers[std::string(kFeed) + "stable.json"].status = 302;
    EXPECT_EQ(check_for_update(s.u)["phase"], "error");
  }
  // Tests both sides of the size cap. The manifest is measured with empty padding, then filled up,
  // one byte for each x: from a base of 900 bytes, 64,636 of them give exactly 65,536. That size
  // is accepted and one byte more is refused.
  for (std::size_t size : {65'536u, 65'537u}) {
    Service s;
    auto manifest = test_support::manifest_json("1.4.0", kPayload, s.u.settings.clock());
    manifest["padding"] = "";
    const std::size_t base = compact_json(manifest).size();
    manifest["padding"] = std::string(size - base, 'x');
    s.feed.publish(manifest);
    EXPECT_EQ(check_for_update(s.u)["phase"], size == 65'536u ? "available" : "error") << size;
  }
  {
    Service s;
    s.offer();
    s.feed.answers[std::string(kFeed) + "stable.json"].length = 70'000;  // announced above the cap
    EXPECT_EQ(check_for_update(s.u)["phase"], "error");
  }
  {
    Service s;
    s.feed.answers[std::string(kFeed) + "stable.json"].unreachable = true;
    EXPECT_EQ(check_for_update(s.u)["phase"], "error");
  }
}

// A check that found nothing says what happened: no connection, an answer refused as damaged,
// a signature that does not verify; never the network for an answer that arrived.
TEST(FeedCheck, SaysWhyItFoundNothing) {
  const std::string manifest_url = std::string(kFeed) + "stable.json";
  const std::string signature_url = manifest_url + ".sig";
  struct Row {
    const char* name;
    // Runs after offer(), so each row starts from a sound, signed release and spoils one thing in
    // it.
    std::function<void(Service&)> breaks;
    const char* message;
  };
  // The three messages split by how far the answer got: no answer at all is unreachable; a bad
  // status, size or version form is damaged; a signature that cannot be decoded or does not verify
  // is not genuine. Blaming the network for the last two would send the user after the wrong
  // fault.
  const Row rows[] = {
      {"no connection", [&](Service& s) { s.feed.answers[manifest_url].unreachable = true; }, kFeedUnreachable},
      {"the signature's connection lost", [&](Service& s) { s.feed.answers[signature_url].unreachable = true; },
       kFeedUnreachable},
      {"a status of 500", [&](Service& s) { s.feed.answers[manifest_url].status = 500; }, kFeedDamaged},
      {"a correctly signed manifest of 10 MB",
       [&](Service& s) {
         // Published again after the padding, so the signature covers all 10 MB: a valid signature
         // does not excuse the size.
         auto manifest = test_support::manifest_json("1.4.0", kPayload, kNow);
         std::string padding;
         padding.resize(10'000'000, 'x');
         manifest["padding"] = padding;
         s.feed.publish(manifest);
       },
       kFeedDamaged},
      {"a manifest announcing 300 MB", [&](Service& s) { s.feed.answers[manifest_url].length = 300'000'000; },
       kFeedDamaged},
      {"a signature of 5 MB", [&](Service& s) { s.feed.serve(signature_url, std::string(5'000'000, 'A')); },
       kFeedDamaged},
      {"a correctly signed odd version form",
       [&](Service& s) {
         auto manifest = test_support::manifest_json("1.4.0", kPayload, kNow);
         // publish() signs this text too, so the signature holds and the leading zero in the
         // version is the only thing to refuse.
         manifest["version"] = "01.4.0";
         s.feed.publish(manifest);
       },
       kFeedDamaged},
      {"a signature over other bytes",
       [&](Service& s) { s.feed.serve(signature_url, test_support::sign("stable-active.pem", "other bytes")); },
       kFeedNotGenuine},
      {"a signature that is not base64", [&](Service& s) { s.feed.serve(signature_url, "%%%"); }, kFeedNotGenuine},
      {"a signature that is not text", [&](Service& s) { s.feed.serve(signature_url, "\xff\xfe"); }, kFeedNotGenuine},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Service s;
    s.offer();
    row.breaks(s);
    auto status = check_for_update(s.u);
    EXPECT_EQ(status["phase"], "error");
    EXPECT_EQ(status["message"], row.message);
  }
  {
    SCOPED_TRACE("an installed copy offered no setup");
    // offer() lists only the portable program, and an installed copy needs the setup as well, so a
    // valid release is still no update for it.
    Service s(update::InstallKind::installed);
    s.offer();
    EXPECT_EQ(check_for_update(s.u)["message"], "No installed update is published. Try again later.");
  }
  {
    SCOPED_TRACE("a dev copy: the stable channel unreachable, the dev one not genuine");
    Service s;
    // A dev copy asks both channels, and here they fail in different ways. The signature failure
    // wins over the lost connection, so a bad answer is not hidden behind a network message.
    s.u.settings.channel = "dev";
    s.feed.answers[manifest_url].unreachable = true;
    // "{}" has none of a manifest's fields, yet the expected message is about the signature: the
    // signature is judged before the content.
    s.feed.serve(std::string(kFeed) + "dev.json", "{}");
    s.feed.serve(std::string(kFeed) + "dev.json.sig", test_support::sign("stable-active.pem", "other bytes"));
    EXPECT_EQ(check_for_update(s.u)["message"], kFeedNotGenuine);
  }
}

TEST(FeedCheck, OnlyAMissingManifestMeansNothingIsPublished) {
  struct Row {
    const char* file;
    std::uint16_t status;
    const char* phase;
  };
  // Only a 404 on the manifest itself reads as nothing published. 410 does not, and a 404 on the
  // signature means the manifest is there without it.
  const Row rows[] = {
      {"stable.json", 404, "current"},
      {"stable.json", 410, "error"},
      {"stable.json", 500, "error"},
      {"stable.json.sig", 404, "error"},
  };
  for (const Row& row : rows) {
    Service s;
    s.offer();
    s.feed.answers[std::string(kFeed) + row.file].status = row.status;
    EXPECT_EQ(check_for_update(s.u)["phase"], row.phase) << row.file << " " << row.status;
  }
  // Nothing published on the dev channel still offers the stable release.
  Service s;
  s.u.settings.channel = "dev";
  s.offer();
  EXPECT_EQ(check_for_update(s.u)["phase"], "available");
}

TEST(FeedCheck, FloorRisesAndRefusesOlderReleases) {
  Service s;
  // The offered version equals the running one: there is nothing to install, but the verified
  // manifest still raises the floor, and it is saved at once.
  s.offer("1.3.3");
  auto status = check_for_update(s.u);
  EXPECT_EQ(status["phase"], "current");
  EXPECT_EQ(status["message"], "You have the latest available version.");
  EXPECT_EQ((*parse_json(read_text(s.state_file())))["floors"]["stable"], "1.3.3");
  // Also correctly signed, but 1.3.2 lies below the 1.3.3 floor. It must be an error, and the
  // floor must not sink to it, or old releases could be served again.
  s.offer("1.3.2");
  EXPECT_EQ(check_for_update(s.u)["phase"], "error");
  EXPECT_EQ(s.u.saved.floor_stable, "1.3.3");
}

TEST(FeedCheck, CheckBegunWhenReady) {
  {
    Service s;
    s.stage();
    // Queued before the second check, to show that finding the same release again touches neither
    // the staged job nor the user's choice.
    toggle_update_queue(s.u);
    auto pending = s.u.saved.pending;
    auto same = check_for_update(s.u);
    EXPECT_EQ(same["phase"], "ready");
    EXPECT_EQ(same["message"], "Update verified and ready to install.");
    EXPECT_EQ(s.u.saved.pending, pending);
    EXPECT_TRUE(s.u.saved.queued);
    // Losing the connection changes only the message: the job on disk is already verified and can
    // still be installed offline.
    s.feed.answers[std::string(kFeed) + "stable.json"].unreachable = true;
    auto offline = check_for_update(s.u);
    EXPECT_EQ(offline["phase"], "ready");
    EXPECT_EQ(offline["message"], kFeedUnreachable);
  }
  {
    Service s;
    const std::string old_job = s.stage();
    // A newer release takes the place of the staged one: 1.4.0 is no longer pending and 1.4.1 has
    // to be downloaded. The old job's files stay on disk for now; only the state stops pointing at
    // them.
    s.offer("1.4.1");
    auto newer = check_for_update(s.u);
    EXPECT_EQ(newer["phase"], "available");
    EXPECT_EQ(newer["availableVersion"], "1.4.1");
    EXPECT_FALSE(s.u.saved.pending);
    EXPECT_TRUE(std::filesystem::exists(s.temp / "data" / "updates" / old_job / "payload.exe"));
  }
}

TEST(Download, StagesAVerifiedJob) {
  Service s;
  // 200,000 bytes in pieces of 1,000, so the hash, the size count and the progress are all built
  // up over many reads.
  s.feed.piece = 1000;
  const std::string id = s.stage();
  const auto folder = s.temp / "data" / "updates" / id;
  EXPECT_EQ(read_text(folder / "payload.exe"), kPayload);
  struct stat info {};
  ASSERT_EQ(::stat((folder / "payload.exe").c_str(), &info), 0);
  // The launch runs payload.exe directly, so without the owner's execute bit the staged update
  // could not start.
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  auto job = *parse_json(read_text(folder / "job.json"));
  std::vector<std::string> keys;
  for (auto& [key, value] : job.items()) keys.push_back(key);
  // The order counts as well as the names: the list is compared key by key as job.json holds them.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "kind", "channel", "version", "target", "oldHash", "oldPid", "nonce"}));
  EXPECT_EQ(job["kind"], "portable");
  EXPECT_EQ(job["oldHash"], crypto::sha256_hex("old program"));
  // The staged folder has to pass the same loading that later steps rely on, with the same trust
  // keys.
  EXPECT_TRUE(update::load_update_job(s.u.settings.config.data_dir, id, s.u.settings.config.trust, true));
  // The shown progress may stand still but must not go back from one report to the next.
  unsigned last = 0;
  for (const auto& status : s.published) {
    if (status["phase"] != "downloading") continue;
    EXPECT_GE(status["progress"].get<unsigned>(), last);
    last = status["progress"];
  }
  EXPECT_EQ(s.published.back()["progress"], 100);
  EXPECT_EQ((*parse_json(read_text(s.state_file())))["pending"], id);
}

TEST(Download, RefusesWhatDoesNotMatchTheSignedAsset) {
  struct Case {
    const char* name;
    std::function<void(test_support::ScriptedAnswer&)> change;
    const char* message;
  };
  // Clearing `announce` withholds the length, so the body itself is put to the test. A byte too
  // many (200,001) is stopped by the signed size, while a byte too few (199,999) is only caught by
  // the hash, as is a change that keeps the length.
  const std::vector<Case> cases = {
      {"announced length differs", [](auto& a) { a.length = kPayload.size() + 1; },
       "Update download size did not match."},
      {"one byte more",
       [](auto& a) {
         a.body += "x";
         a.announce = false;
       },
       "Update download exceeded its signed size."},
      {"one byte short",
       [](auto& a) {
         a.body.pop_back();
         a.announce = false;
       },
       "Downloaded update failed its SHA-256 check."},
      {"one byte changed", [](auto& a) { a.body[7] = 'q'; }, "Downloaded update failed its SHA-256 check."},
      {"refused", [](auto& a) { a.status = 403; }, "Update download was refused."},
      {"unreachable", [](auto& a) { a.unreachable = true; }, "The update server could not be reached."},
  };
  for (const auto& c : cases) {
    Service s;
    s.offer();
    ASSERT_EQ(check_for_update(s.u)["phase"], "available");
    auto manifest = test_support::manifest_json("1.4.0", kPayload, kNow);
    // Built from the same arguments as in offer(), so it names the same address. Only the
    // program's answer is spoiled, after the check has passed.
    c.change(s.feed.answers[manifest["assets"]["exe"]["url"]]);
    auto status = download_update(s.u);
    EXPECT_EQ(status["phase"], "error") << c.name;
    EXPECT_EQ(status["message"], c.message) << c.name;
    EXPECT_FALSE(s.u.saved.pending);
    for (auto& entry : std::filesystem::recursive_directory_iterator(s.temp / "data" / "updates")) {
      const auto name = entry.path().filename().string();
      EXPECT_NE(name, "payload.exe.part") << c.name;
      EXPECT_NE(name, "job.json") << c.name;
      if (std::string(c.name) == "announced length differs") {
        EXPECT_NE(name, "payload.exe") << c.name;
      }
    }
    // state.json may stay in this folder, but every refused download has to remove its own job
    // folder.
    for (auto& entry : std::filesystem::directory_iterator(s.temp / "data" / "updates")) {
      EXPECT_FALSE(entry.is_directory()) << c.name << ": a refused job's folder stays";
    }
    EXPECT_EQ(download_update(s.u)["phase"], "error");  // no second try without a new check
  }
}

// A full drive says how much room the release needs and how much there is, before any byte
// is fetched when it can tell, or when a write runs out of room; the job's folder goes.
TEST(Download, AFullDriveSaysHowMuchRoomItNeeds) {
  const std::string needs = "There is not enough free space to download the update: it needs ";
  {
    Service s;
    s.offer();
    ASSERT_EQ(check_for_update(s.u)["phase"], "available");
    // Counted after the check, which makes requests of its own, so an equal count later means the
    // download asked for nothing.
    const auto asked = s.feed.requested.size();
    // 150,000 bytes is less than the payload and is shown as 0.1 MB. The 1.3 MB asked for is more
    // than the 0.2 MB payload: this early test wants room to spare beyond the file itself.
    fs_space::FreeSpaceOverride full(150'000);
    auto status = download_update(s.u);
    EXPECT_EQ(status["phase"], "error");
    EXPECT_EQ(
        status["message"],
        needs + "1.3 MB free, and the drive that holds Vellumry's data has 0.1 MB. Free some space and try again.");
    EXPECT_EQ(s.feed.requested.size(), asked) << "nothing fetched";
  }
  {
    Service s;
    s.offer();
    ASSERT_EQ(check_for_update(s.u)["phase"], "available");
    // Here the early test passes and the first write fails instead. The system error must turn
    // into the same advice, this time naming only the payload's 0.2 MB.
    file_ops::FaultInjection fault(file_ops::Op::write, 1, ENOSPC);
    auto status = download_update(s.u);
    EXPECT_TRUE(fault.fired());
    // rfind with position 0 tests for a prefix. The rest of the sentence gives the real drive's
    // free space, which differs from one machine to the next.
    EXPECT_EQ(status["message"].get<std::string>().rfind(needs + "0.2 MB free, and the drive", 0), 0) << status;
    EXPECT_EQ(status["message"].get<std::string>().find("os error"), std::string::npos) << status;
    for (auto& entry : std::filesystem::directory_iterator(s.temp / "data" / "updates")) {
      EXPECT_FALSE(entry.is_directory()) << "a failed job's folder stays";
    }
  }
}

TEST(Download, ExpiryBetweenCheckAndDownload) {
  Service s;
  s.offer();
  ASSERT_EQ(check_for_update(s.u)["phase"], "available");
  // 90 days are 7,776,000,000 ms, past what 32 bits hold, hence the LL. One millisecond more puts
  // the manifest out of date, so the download must judge its age again and not lean on the earlier
  // check.
  s.u.settings.clock = [] { return kNow + 90LL * 86'400'000 + 1; };
  auto status = download_update(s.u);
  EXPECT_EQ(status["message"], "Update feed is expired or dated in the future.");
}

TEST(Download, InstalledCopyDownloadsSetupInItsOwnRange) {
  Service s(update::InstallKind::installed);
  s.u.settings.config.target = s.temp / "app" / "vellumry";
  auto manifest = test_support::manifest_json("1.4.0", kPayload, kNow);
  const std::string setup(150'000, 's');
  // Added before publish(), because the signature has to cover the setup's address, size and hash.
  // Its size differs from the program's, so the two cannot be mixed up unnoticed.
  manifest["assets"]["installer"] = {{"url", std::string(kFeed) + "releases/v1.4.0/vellumry-setup-1.4.0.exe"},
                                     {"size", setup.size()},
                                     {"sha256", crypto::sha256_hex(setup)}};
  s.feed.publish(manifest);
  s.feed.serve(manifest["assets"]["exe"]["url"], kPayload);
  s.feed.serve(manifest["assets"]["installer"]["url"], setup);
  ASSERT_EQ(check_for_update(s.u)["phase"], "available");
  auto status = download_update(s.u);
  ASSERT_EQ(status["phase"], "ready") << status;
  // Two files share one progress bar: the program fills 0 to 50 and the setup 50 to 99, leaving
  // 100 for the finished job. Without the flag the test would pass even if no setup was ever
  // reported.
  bool saw_setup = false;
  for (const auto& p : s.published) {
    if (p["message"] == "Downloading and checking Linux setup…") {
      saw_setup = true;
      EXPECT_GE(p["progress"].get<unsigned>(), 50u);
      EXPECT_LE(p["progress"].get<unsigned>(), 99u);
    } else if (p["phase"] == "downloading") {
      EXPECT_LE(p["progress"].get<unsigned>(), 50u);
    }
  }
  EXPECT_TRUE(saw_setup);
  EXPECT_EQ(read_text(s.temp / "data" / "updates" / *s.u.saved.pending / "installer.exe"), setup);
}

TEST(StartupUpdate, RunsOnceAndSkipsAFailedVersion) {
  Service s;
  ASSERT_TRUE(load_update_state(s.u));
  s.offer();
  // A version that failed before is still checked for, so the user sees it, but the start-up run
  // does not fetch it: otherwise each start could repeat the same failed update. Asking for the
  // download by hand still works.
  s.u.saved.failed_version = "1.4.0";
  EXPECT_TRUE(startup_update(s.u, true).is_null());
  EXPECT_EQ(update_phase(s.u), Phase::available);  // checked, not downloaded
  EXPECT_TRUE(startup_update(s.u, true).is_null());
  EXPECT_EQ(download_update(s.u)["phase"], "ready");  // still on request

  Service fresh;
  ASSERT_TRUE(load_update_state(fresh.u));
  fresh.offer();
  // With false nothing is requested, yet the call uses up the one start-up run, so the later call
  // with true also answers null.
  EXPECT_TRUE(startup_update(fresh.u, false).is_null());
  EXPECT_TRUE(fresh.feed.requested.empty());
  EXPECT_TRUE(startup_update(fresh.u, true).is_null());  // the single run was used

  Service runs;
  ASSERT_TRUE(load_update_state(runs.u));
  runs.offer();
  EXPECT_EQ(startup_update(runs.u, true)["phase"], "ready");
}

TEST(InstallRoad, ChecksThenRecordsThenLaunches) {
  struct Case {
    const char* name;
    std::function<void(Service&)> change;
    const char* error;  // nullptr: launched
  };
  // Each change is made after staging, so the launch has to look again: at the target's path
  // against the job, at its bytes against oldHash, and at the payload against its signed hash.
  const std::vector<Case> cases = {
      {"launches", [](Service&) {}, nullptr},
      {"moved", [](Service& s) { s.u.settings.config.target = s.temp / "elsewhere" / "vellumry"; },
       "The application moved. Check for updates again."},
      {"changed", [](Service& s) { write_text(*s.u.settings.config.target, "changed program"); },
       "The installed executable changed. Check for updates again."},
      {"payload changed",
       [](Service& s) { write_text(s.temp / "data" / "updates" / *s.u.saved.pending / "payload.exe", "x"); },
       "Downloaded update failed its integrity check."},
  };
  for (const auto& c : cases) {
    Service s;
    s.stage();
    s.u.settings.process_id = 4242;
    c.change(s);
    bool saved = false;
    // The callback stands for saving the notebook. It may only run once every check has passed,
    // which `saved` shows: in the refused rows it is never called.
    auto launched = launch_pending_update(s.u, [&] {
      saved = true;
      return Status{};
    });
    const auto job = *parse_json(read_text(s.temp / "data" / "updates" / *s.u.saved.pending / "job.json"));
    if (c.error) {
      EXPECT_EQ(test_support::error_text(launched), c.error) << c.name;
      EXPECT_FALSE(saved);
      EXPECT_TRUE(s.launches.empty());
    } else {
      ASSERT_TRUE(launched) << launched.error();
      EXPECT_TRUE(saved);
      ASSERT_EQ(s.launches.size(), 1u);
      // The program started is the new one from the job folder, not the installed one, and its
      // single argument names the job to apply.
      EXPECT_EQ(s.launches[0].first, s.temp / "data" / "updates" / *s.u.saved.pending / "payload.exe");
      EXPECT_EQ(s.launches[0].second, std::vector<std::string>{"--vellumry-apply-update=" + *s.u.saved.pending});
      // The job is staged before the id of the process that will hand over is known, so the launch
      // writes it in; the file is read after the call for that reason.
      EXPECT_EQ(job["oldPid"], 4242);
      auto status = mark_installing(s.u);
      EXPECT_EQ(status["phase"], "installing");
      EXPECT_EQ(status["queued"], false);
    }
  }
}

TEST(InstallRoad, FailedSaveStopsTheLaunchAfterRecordingThePid) {
  Service s;
  s.stage();
  s.u.settings.process_id = 777;
  // Pins the order: checks, process id into job.json, save, launch. When the save fails its own
  // message comes back unchanged and nothing is started, so unsaved notes are not left behind by a
  // program that closes.
  auto launched = launch_pending_update(s.u, [] { return Status(fail("Unlock your notebook before saving.")); });
  EXPECT_EQ(test_support::error_text(launched), "Unlock your notebook before saving.");
  EXPECT_TRUE(s.launches.empty());
  EXPECT_EQ((*parse_json(read_text(s.temp / "data" / "updates" / *s.u.saved.pending / "job.json")))["oldPid"], 777);
}

TEST(HealthAcknowledgement, PortableWritesHealthyOnlyForTheStagedProgram) {
  Service s;
  const std::string id = s.stage();
  // The new version now runs from the target.
  write_text(*s.u.settings.config.target, kPayload);
  const auto healthy = s.temp / "data" / "updates" / id / "healthy.json";
  // The program's bytes are right, but it reports 1.3.3 while the job is for 1.4.0. That must be
  // refused without leaving healthy.json, since the file vouches for the staged version.
  EXPECT_EQ(
      test_support::error_text(acknowledge_update_health(s.u.settings.config.data_dir, id, *s.u.settings.config.target,
                                                         "1.3.3", s.u.settings.config.trust, 5, nullptr)),
      "Unexpected update health acknowledgement.");
  EXPECT_FALSE(std::filesystem::exists(healthy));
  // Reached through a link: the same file.
  std::filesystem::create_directory_symlink(s.temp / "app", s.temp / "linked");
  // The path differs from the job's target as text, so the two have to be compared as files and
  // not as strings.
  ASSERT_TRUE(acknowledge_update_health(s.u.settings.config.data_dir, id, s.temp / "linked" / "vellumry", "1.4.0",
                                        s.u.settings.config.trust, 5, nullptr));
  auto report = *parse_json(read_text(healthy));
  EXPECT_EQ(report["id"], id);
  EXPECT_EQ(report["version"], "1.4.0");
  EXPECT_EQ(report["pid"], 5);
  // A matching path and version are not enough: the bytes at the target are hashed again on each
  // call, and these are no longer the signed payload.
  write_text(*s.u.settings.config.target, "tampered");
  EXPECT_EQ(
      test_support::error_text(acknowledge_update_health(s.u.settings.config.data_dir, id, *s.u.settings.config.target,
                                                         "1.4.0", s.u.settings.config.trust, 5, nullptr)),
      "Installed update failed verification.");
}

}  // namespace
}  // namespace vellumry::update
