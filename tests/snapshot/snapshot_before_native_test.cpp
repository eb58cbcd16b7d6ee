// The one-time copy's decisions at each start: every state of before-native.json, the
// limits at their exact boundaries, failed attempts and the removal of old copies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "common/json.hpp"
#include "os/file_ops.hpp"
#include "snapshot/before_native.hpp"
#include "snapshot/snapshot_writer.hpp"
#include "support/command_fixture.hpp"
#include "support/notebook_fixture.hpp"
#include "support/temp_folder.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::snapshot;
using test_support::list_tree;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;
namespace fs = std::filesystem;

namespace {

// A fixed start time in milliseconds since the epoch, which lets records be compared as exact text
// and ages be set by plain offsets.
constexpr std::int64_t kNow = 1741305600000;
// 2^50 bytes, far above every total used here, so the free-space check passes unless a test lowers
// it.
constexpr std::uint64_t kPlenty = 1ull << 50;

// Holds one profile folder and one notebook per test. The paths are built from dir and from each
// other, so the members must keep their order of declaration.
class BeforeNative : public ::testing::Test {
 protected:
  TempFolder dir{test_support::fast_temp_base()};
  fs::path data = dir / "data";
  fs::path notebook = dir / "Notes";
  fs::path backups = data / "backups";
  fs::path copy = backups / "before-native";
  fs::path record_file = backups / "before-native.json";
  std::uint64_t free_bytes = kPlenty;
  SnapshotServices services;

  BeforeNative() {
    // Reads free_bytes at the moment of the call, so a test can change the free space between two
    // runs.
    services.free_space = [this](const fs::path&) -> Result<std::uint64_t> { return free_bytes; };
  }

  // Each call plays one start of the program and returns the record that start ended with. State
  // passes from one call to the next only through the files on disk and the fixture's members.
  Json run(std::int64_t now = kNow, const SnapshotLimits& limits = kSnapshotLimits) {
    return take_before_native_snapshot(data, notebook, "1.3.3", now, limits, services);
  }
  std::string record_text() { return read_text(record_file); }
  void set_record(const std::string& text) { write_text(record_file, text); }
  // Begins the expected record and leaves the object open for the caller to finish. The key order
  // matters because whole texts are compared. The path goes in without JSON escaping, so it must
  // contain nothing that needs it.
  std::string base(std::int64_t now = kNow) {
    return "{\"version\":\"1.3.3\",\"createdAt\":" + std::to_string(now) + ",\"notebook\":\"" + notebook.string() +
           "\"";
  }
  // A finished copy from an earlier start.
  void place_copy(const std::string& manifest) {
    fs::create_directories(copy / "notebook");
    write_text(copy / "notebook/a.md", "a");
    write_text(copy / "manifest.json", manifest);
  }
  std::vector<std::string> partials() {
    std::vector<std::string> names;
    // A start that copies nothing may leave no backups folder, and iterating over a missing one
    // would throw.
    if (!fs::exists(backups)) return names;
    for (const auto& entry : fs::directory_iterator(backups)) {
      if (entry.path().filename().string().starts_with("before-native.partial-"))
        names.push_back(entry.path().filename());
    }
    return names;
  }
};

// Splits the time into whole seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
// AT_SYMLINK_NOFOLLOW dates a link itself and not its target, which the stale-folder test relies
// on.
void set_mtime(const fs::path& path, std::int64_t epoch_ms) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = epoch_ms / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (epoch_ms % 1000) * 1000000;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A sparse file of `size` bytes: as large as the listing sees it, at no cost on disk.
void sparse_file(const fs::path& path, std::uint64_t size) {
  fs::create_directories(path.parent_path());
  // resize_file needs an existing file, so an empty one is created first.
  std::ofstream(path).close();
  fs::resize_file(path, size);
}

}  // namespace

TEST_F(BeforeNative, FirstStartCopiesAndRecordsCompleteInAPrivateFolder) {
  write_text(notebook / "Plan.md", "plan");
  write_text(notebook / ".quorvale/notebook.json", "{}");
  const Json answered = run();
  // "plan" is 4 bytes and "{}" is 2, which gives 6. The manifest and README that the copy adds are
  // not counted.
  const std::string expected = base() + ",\"encrypted\":false,\"files\":2,\"bytes\":6,\"status\":\"complete\"}";
  EXPECT_EQ(record_text(), expected);
  EXPECT_EQ(compact_json(answered), expected);
  EXPECT_EQ(read_text(copy / "notebook/Plan.md"), "plan");
  EXPECT_TRUE(fs::exists(copy / "README.txt"));
  EXPECT_EQ(fs::status(backups).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(partials().empty());

  // A later start within the retention period changes nothing.
  write_text(notebook / "Plan.md", "changed");
  EXPECT_EQ(compact_json(run(kNow + 1000)), expected);
  EXPECT_EQ(read_text(copy / "notebook/Plan.md"), "plan");
}

TEST_F(BeforeNative, EmptyNotebookIsFinal) {
  // An image outside .quorvale is not taken, so the listing is empty although the folder is not.
  write_text(notebook / "image.png", "not a note");
  run();
  const std::string expected = base() + ",\"encrypted\":false,\"files\":0,\"bytes\":0,\"status\":\"empty\"}";
  EXPECT_EQ(record_text(), expected);
  EXPECT_FALSE(fs::exists(copy));
  write_text(notebook / "Plan.md", "plan");
  // The note added since then would now be copied if "empty" were not a final state.
  EXPECT_EQ(compact_json(run(kNow + 1)), expected);
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(BeforeNative, FileCountLimitIsExact) {
  fs::create_directories(notebook);
  for (int i = 0; i < 50000; ++i) std::ofstream(notebook / (std::to_string(i) + ".md")).close();
  // At the limit the copy goes ahead (and here stops at the free-space check).
  free_bytes = 0;
  EXPECT_EQ(*string_member(run(), "status"), "failed");
  fs::remove(record_file);
  std::ofstream(notebook / "one-more.md").close();
  run();
  EXPECT_EQ(record_text(), base() +
                               ",\"encrypted\":false,\"files\":50001,\"bytes\":0,\"status\":\"skipped\","
                               "\"message\":\"The notebook is too large to copy while Vellumry starts.\"}");
}

TEST_F(BeforeNative, ByteLimitAndFreeSpaceMarginAreExact) {
  // 1073741824 bytes is the largest total accepted. The first case has exactly that and gets as
  // far as the free-space check, where it is one byte short of total plus margin; the second has
  // one byte more and is skipped although space is plentiful.
  sparse_file(notebook / "big.md", 1073741824);
  struct Case {
    std::uint64_t extra_bytes;
    std::uint64_t free;
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {0, 1073741824ull + 536870912ull - 1, "failed", kNotEnoughSpace},
      {1, kPlenty, "skipped", kTooLarge},
  };
  for (const auto& c : cases) {
    // Each case starts without a record, because the one left by the case before would influence
    // the next run.
    fs::remove(record_file);
    fs::resize_file(notebook / "big.md", 1073741824ull + c.extra_bytes);
    free_bytes = c.free;
    const Json record = run();
    EXPECT_EQ(*string_member(record, "status"), c.status) << c.extra_bytes;
    EXPECT_EQ(*string_member(record, "message"), c.message);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(partials().empty());
  }
}

TEST_F(BeforeNative, FreeSpaceOfExactlyTotalPlusMarginIsEnough) {
  write_text(notebook / "a.md", "12345");
  // The note has 5 bytes and the margin is 536870912, so this sum is the smallest free space that
  // lets the copy go ahead.
  free_bytes = 5 + 536870912;
  EXPECT_EQ(*string_member(run(), "status"), "complete");
  // Both have to go. A copy left in place without a record would be recorded as complete from its
  // manifest, and the free space would not matter.
  fs::remove_all(copy);
  fs::remove(record_file);
  free_bytes = 5 + 536870911;
  run();
  EXPECT_EQ(record_text(), base() + ",\"status\":\"failed\",\"attempts\":1,\"message\":\"" + kNotEnoughSpace + "\"}");
  // Space that cannot be determined is treated like too little: the attempt fails. The record from
  // the run before is still there, so the count goes from 1 to 2.
  services.free_space = [](const fs::path&) -> Result<std::uint64_t> { return fail(kSpaceUnknown); };
  run();
  EXPECT_EQ(record_text(), base() + ",\"status\":\"failed\",\"attempts\":2,\"message\":\"" + kSpaceUnknown + "\"}");
}

TEST_F(BeforeNative, ThirdFailedAttemptIsFinalAndOddAttemptCountsReadAsZero) {
  write_text(notebook / "a.md", "a");
  free_bytes = 0;
  // Only a whole, non-negative number is taken as the count: "2" leads to 3. A fraction, a
  // negative number, a string or null reads as 0, so the failed run writes 1.
  const std::pair<const char*, int> read_attempts[] = {
      {"2", 3}, {"2.5", 1}, {"-1", 1}, {"\"2\"", 1}, {"null", 1},
  };
  for (const auto& [attempts, written] : read_attempts) {
    set_record(std::string("{\"status\":\"failed\",\"attempts\":") + attempts + "}");
    EXPECT_EQ(*run().find("attempts"), written) << attempts;
  }
  // attempts 3: no further try, nothing written.
  set_record(R"({"status":"failed","attempts":3,"message":"x"})");
  // Space is no longer short, so only the count of 3 can hold the copy back.
  free_bytes = kPlenty;
  run();
  EXPECT_EQ(record_text(), R"({"status":"failed","attempts":3,"message":"x"})");
  EXPECT_FALSE(fs::exists(copy));
  // Fewer attempts: the next start tries again and succeeds.
  set_record(R"({"status":"failed","attempts":2})");
  EXPECT_EQ(*string_member(run(), "status"), "complete");
}

TEST_F(BeforeNative, FailedCopyOrRenameRemovesThePartialFolderAndCountsAnAttempt) {
  write_text(notebook / "a.md", "a");
  write_text(notebook / "b.md", "b");
  {
    // Makes the second write fail for as long as this block lasts. Checking fired() proves that
    // the run got that far and did not fail earlier for another reason.
    file_ops::FaultInjection fault(file_ops::Op::write, 2, EIO);
    run();
    EXPECT_TRUE(fault.fired());
  }
  // The delimiter x is needed because the expected text itself contains a closing bracket followed
  // by a quote, which would end a plain raw string.
  EXPECT_EQ(record_text(),
            base() + R"x(,"status":"failed","attempts":1,"message":"Input/output error (os error 5)"})x");
  EXPECT_TRUE(partials().empty());
  EXPECT_FALSE(fs::exists(copy));
  {
    // The first rename publishes manifest.json inside the partial folder, the second the copy.
    file_ops::FaultInjection fault(file_ops::Op::rename, 2, EACCES);
    run();
    EXPECT_TRUE(fault.fired());
  }
  // The count is 2 because the record of the failed write above is still in place.
  EXPECT_EQ(record_text(),
            base() + R"x(,"status":"failed","attempts":2,"message":"Permission denied (os error 13)"})x");
  EXPECT_TRUE(partials().empty());
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(BeforeNative, CopyPublishedByAnotherStartMeanwhileIsKeptNotReplaced) {
  write_text(notebook / "a.md", "a");
  // While this run copies, another process publishes its own copy.
  services.monotonic_now = [this] {
    if (!fs::exists(copy)) place_copy(R"({"version":"1.3.2","createdAt":42,"notebook":"/other","files":{"a.md":"x"}})");
    return std::chrono::steady_clock::time_point{};
  };
  run();
  // The values come from the manifest of the copy that won, down to its version and notebook. Its
  // manifest has no "encrypted", which reads as false, and "files" becomes the number of its
  // entries.
  EXPECT_EQ(
      record_text(),
      R"({"version":"1.3.2","createdAt":42,"notebook":"/other","status":"complete","encrypted":false,"files":1})");
  EXPECT_TRUE(partials().empty());
  EXPECT_EQ(read_text(copy / "notebook/a.md"), "a");
}

TEST_F(BeforeNative, CopyInPlaceWithoutUsableRecordIsRecordedFromItsManifest) {
  write_text(notebook / "a.md", "new");
  // No record, an unreadable one and a failed attempt all lead to the same result: the copy in
  // place counts as complete and its manifest supplies the record.
  const std::pair<const char*, std::string> cases[] = {
      {nullptr,
       R"({"version":"1.3.0","createdAt":7,"notebook":"/old","status":"complete","encrypted":true,"files":1})"},
      {"not json",
       R"({"version":"1.3.0","createdAt":7,"notebook":"/old","status":"complete","encrypted":true,"files":1})"},
      {R"({"status":"failed","attempts":1})",
       R"({"version":"1.3.0","createdAt":7,"notebook":"/old","status":"complete","encrypted":true,"files":1})"},
  };
  for (const auto& [record, expected] : cases) {
    place_copy(R"({"version":"1.3.0","createdAt":7,"notebook":"/old","encrypted":true,"files":{"a.md":"x"}})");
    if (record)
      set_record(record);
    else
      fs::remove(record_file);
    run();
    EXPECT_EQ(record_text(), expected);
    // The notebook holds "new" and the placed copy "a", so "a" shows that no fresh copy was made
    // over it.
    EXPECT_EQ(read_text(copy / "notebook/a.md"), "a") << "never replaced";
  }
  fs::remove(record_file);
  // With an unreadable manifest the record takes version, time and notebook from the current run,
  // and reports 0 files although one lies in the copy.
  write_text(copy / "manifest.json", "[broken");
  run();
  EXPECT_EQ(record_text(), base() + R"(,"status":"complete","encrypted":false,"files":0})");
}

TEST_F(BeforeNative, OverlappingFoldersAreSkippedWithoutCopying) {
  // In order: a path that is not absolute, a notebook inside the backups folder, one that contains
  // the profile, and one that is the backups folder itself.
  const fs::path cases[] = {"relative/Notes", data / "backups/Notes", data.parent_path(), data / "backups"};
  for (const auto& folder : cases) {
    notebook = folder;
    // A relative path would be created under the test's working directory, so nothing is written
    // there.
    if (notebook.is_absolute()) write_text(notebook / "a.md", "a");
    fs::remove(record_file);
    run();
    EXPECT_EQ(record_text(),
              base() + R"(,"status":"skipped","message":"The notebook folder and the Vellumry profile overlap."})")
        << folder;
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_TRUE(partials().empty());
  }
}

TEST_F(BeforeNative, StalePartialFoldersAreClearedFreshOnesKept) {
  // With this record the run makes no copy, so whatever is missing afterwards was taken by the
  // clearing alone.
  set_record(R"({"status":"skipped"})");
  // A folder has to be older than 600000 ms to be cleared: 601000 goes, exactly 600000 stays. A
  // time in the future does not count as old, and a folder with another prefix is left alone
  // whatever its age.
  const std::pair<const char*, std::int64_t> folders[] = {
      {"before-native.partial-old", kNow - 601000},
      {"before-native.partial-edge", kNow - 600000},
      {"before-native.partial-new", kNow - 10000},
      {"before-native.partial-future", kNow + 100000},
      {"other-old", kNow - 601000},
  };
  for (const auto& [name, modified] : folders) {
    write_text(backups / name / "x.md", "x");
    // The time is set after the file is written, because adding an entry to a folder updates the
    // folder's own time.
    set_mtime(backups / name, modified);
  }
  // A plain file and a link carry the right prefix and are old enough, yet both stay, since only
  // real folders are cleared. Following the link would have cost the files in its target.
  write_text(backups / "before-native.partial-file", "x");
  set_mtime(backups / "before-native.partial-file", kNow - 601000);
  fs::create_directory_symlink(dir / "target", backups / "before-native.partial-link");
  write_text(dir / "target/keep.md", "keep");
  set_mtime(backups / "before-native.partial-link", kNow - 601000);
  run();
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(backups)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"before-native.json", "before-native.partial-edge",
                                         "before-native.partial-new", "before-native.partial-future", "other-old",
                                         "before-native.partial-file", "before-native.partial-link"}));
  EXPECT_TRUE(fs::exists(backups / "before-native.partial-new/x.md"));
  EXPECT_TRUE(fs::exists(dir / "target/keep.md"));
}

TEST_F(BeforeNative, CompleteCopyExpiresAtExactlyTheRetentionAge) {
  // 30 days of 86400000 ms each.
  const std::int64_t retention = 2592000000;
  struct Case {
    std::string created_at;  // as written in the record
    bool removed;
  };
  // An age equal to the retention expires and one millisecond less does not. A creation time that
  // is a fraction, a string or too large for a signed 64-bit integer cannot be used and counts as
  // expired, while a usable one in the future keeps the copy.
  const Case cases[] = {
      {std::to_string(kNow - retention), true},
      {std::to_string(kNow - retention + 1), false},
      {"1500.5", true},
      {"\"" + std::to_string(kNow) + "\"", true},
      {std::to_string(kNow + 5000), false},
      {"18446744073709551615", true},
  };
  for (const auto& c : cases) {
    place_copy("{}");
    const std::string record =
        R"({"version":"1.3.3","createdAt":)" + c.created_at + R"(,"status":"complete","encrypted":true,"files":1})";
    set_record(record);
    run();
    if (c.removed) {
      // Only the status changes and the reason is added at the end. The other members keep their
      // order, and even an unusable createdAt is written back as it was.
      EXPECT_EQ(record_text(), R"({"version":"1.3.3","createdAt":)" + c.created_at +
                                   R"(,"status":"removed","encrypted":true,"files":1,"reason":"expired"})");
      EXPECT_FALSE(fs::exists(copy)) << c.created_at;
    } else {
      EXPECT_EQ(record_text(), record);
      EXPECT_TRUE(fs::exists(copy)) << c.created_at;
    }
  }
  // Without "createdAt" the copy counts as expired; "removed" is final.
  place_copy("{}");
  set_record(R"({"status":"complete"})");
  run();
  EXPECT_EQ(record_text(), R"({"status":"removed","reason":"expired"})");
  // Gives the next run something to copy, so the unchanged record shows that "removed" stops a new
  // copy and not merely that the notebook is empty.
  write_text(notebook / "a.md", "a");
  run();
  EXPECT_EQ(record_text(), R"({"status":"removed","reason":"expired"})");
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(BeforeNative, UnencryptedCopyGoesOnceTheNotebookIsEncrypted) {
  // This file alone is enough for the notebook to count as encrypted.
  write_text(notebook / ".quorvale/protected.json", "{}");
  // Created at the time of the run, so expiry cannot be the cause of a removal here.
  const std::string fresh = R"("createdAt":)" + std::to_string(kNow) + R"(,"status":"complete")";
  place_copy("{}");
  set_record("{" + fresh + R"(,"encrypted":true})");
  run();
  EXPECT_TRUE(fs::exists(copy)) << "an encrypted copy stays until it expires";

  set_record("{" + fresh + R"(,"encrypted":false})");
  run();
  EXPECT_EQ(record_text(), R"({"createdAt":)" + std::to_string(kNow) +
                               R"(,"status":"removed","encrypted":false,"reason":"encrypted"})");
  EXPECT_FALSE(fs::exists(copy));

  // A copy already deleted by hand counts as removed too.
  set_record("{" + fresh + "}");
  run();
  EXPECT_EQ(*string_member(*parse_json(record_text()), "status"), "removed");
}

TEST_F(BeforeNative, FailedRemovalKeepsTheRecordForTheNextStart) {
  place_copy("{}");
  // Creation time 0 lies far beyond the retention period, so every run tries to remove this copy.
  const std::string record = R"({"createdAt":0,"status":"complete","encrypted":true})";
  set_record(record);
  {
    file_ops::FaultInjection fault(file_ops::Op::unlink, 1, EACCES);
    // The record may say "removed" only once the copy is really gone. If it were written after a
    // failed deletion, later starts would stop trying and the copy would stay for good.
    EXPECT_EQ(compact_json(run()), record);
  }
  EXPECT_EQ(record_text(), record);
  run();
  EXPECT_EQ(*string_member(*parse_json(record_text()), "status"), "removed");
}

TEST_F(BeforeNative, OversizedOrBrokenRecordCountsAsNone) {
  write_text(notebook / "a.md", "a");
  // The first text is valid JSON padded with 65536 spaces, so its size alone rules it out; the
  // second lacks its closing brace. Had either been read, "removed" would be final and no copy
  // would be made.
  for (const std::string& text :
       {std::string("{\"status\":\"removed\"}") + std::string(65536, ' '), std::string("{\"status\":\"removed\"")}) {
    // The copy made in the previous round would otherwise be recorded as complete without any
    // copying.
    fs::remove_all(copy);
    set_record(text);
    EXPECT_EQ(*string_member(run(), "status"), "complete");
  }
}

TEST(SnapshotOnEncrypt, RemovesOnlyACompleteUnencryptedCopyOfAnEncryptedNotebook) {
  TempFolder dir;
  const fs::path data = dir / "data";
  const fs::path notebook = dir / "Notes";
  const fs::path copy = data / "backups/before-native";
  const fs::path record = data / "backups/before-native.json";
  struct Case {
    const char* record;  // nullptr: none
    bool notebook_encrypted;
    bool removed;
  };
  // The copy goes only if the record says "complete", does not say it is encrypted, and the
  // notebook is encrypted now. A missing "encrypted" counts as unencrypted; a failed or missing
  // record leaves the folder untouched.
  const Case cases[] = {
      {R"({"status":"complete","encrypted":false})", true, true},
      {R"({"status":"complete"})", true, true},
      {R"({"status":"complete","encrypted":false})", false, false},
      {R"({"status":"complete","encrypted":true})", true, false},
      {R"({"status":"failed"})", true, false},
      {nullptr, true, false},
  };
  for (const auto& c : cases) {
    // Also removes the marker file that made the notebook encrypted in the previous case.
    fs::remove_all(dir / "Notes");
    fs::remove(record);
    write_text(copy / "manifest.json", "{}");
    if (c.record) write_text(record, c.record);
    if (c.notebook_encrypted) write_text(notebook / ".quorvale/notebook.encrypted.json", "{}");
    remove_snapshot_on_encrypt(data, notebook);
    EXPECT_EQ(!fs::exists(copy), c.removed) << (c.record ? c.record : "none");
    if (c.removed) {
      EXPECT_EQ(*string_member(*parse_json(read_text(record)), "reason"), "encrypted");
    } else if (c.record) {
      EXPECT_EQ(read_text(record), c.record);
    }
  }
}

TEST(SnapshotThread, ANotebookCommandDuringTheCopyWaitsAndThenProceeds) {
  TempFolder dir;
  const fs::path notebook = dir / "Notes";
  write_text(notebook / "Plan.md", "before");
  test_support::CommandFixture f;
  f.state->data_dir = dir / "data";
  f.state->vault = std::make_shared<NotebookGuard>(test_support::open_test_vault(notebook));
  std::promise<void> started;
  auto signalled = started.get_future();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  SnapshotServices services;
  // Holds the snapshot at its free-space check until the test releases it, which keeps the copy
  // reliably unfinished while the save is sent.
  services.free_space = [released](const fs::path&) -> Result<std::uint64_t> {
    released.wait();
    return kPlenty;
  };
  // The snapshot runs inside with(), so this thread holds the notebook guard throughout. The
  // promise can only be moved, which is why the lambda takes it over and has to be mutable.
  std::thread copier([&, started = std::move(started)]() mutable {
    f.state->vault->with([&](vault::Vault&) {
      run_before_native_snapshot(std::move(started), f.state->data_dir, notebook, kSnapshotLimits, services);
    });
  });
  // The promise is fulfilled from inside with(), so the guard is already held here. Without this
  // wait the save could take the guard first and change the notebook before it is copied.
  signalled.wait();
  const Json note = test_support::make_note(test_support::note_id("ab"), "Plan", "after", "", "e2");
  auto save = f.app->invoke("main", "vault_save", {{"data", test_support::make_document(Json::array({note}))}});
  // The save needs the same guard, so it must still be pending after 100 ms.
  EXPECT_EQ(save.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(save.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(save.get().ok);
  copier.join();
  // The copy holds the notebook as it was before the program first wrote to it.
  EXPECT_EQ(list_tree(dir / "data/backups/before-native/notebook"), (std::set<std::string>{"Plan.md"}));
  EXPECT_TRUE(fs::exists(notebook / ".quorvale/notebook.json"));
}
