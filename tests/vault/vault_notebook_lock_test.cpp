// The lock in the notebook folder that keeps a second copy of the program (another
// login, a shared folder) from saving over the first one's notes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/notebook_lock_name.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/notebook/notebook_lock.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace lock_test {
namespace {

const std::string kA = note_id("1a2b3c4d", 1);
const std::string kB = note_id("5e6f7a8b", 2);
const std::string kUuid = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// The lock as another copy of the program takes it: its own open of the file.
class OtherCopy {
 public:
  explicit OtherCopy(const fs::path& folder) {
    fs::create_directories(folder / ".quorvale");
    fd_ = ::open((folder / kNotebookLockFolder / kNotebookLockName).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  }
  ~OtherCopy() { release(); }
  OtherCopy(const OtherCopy&) = delete;
  OtherCopy& operator=(const OtherCopy&) = delete;
  bool try_lock() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A process that holds the lock until it is killed.
pid_t hold_lock_in_child(const fs::path& folder) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    // Only calls that are safe after a fork.
    const int fd = ::open((folder / kNotebookLockFolder / kNotebookLockName).c_str(), O_RDONLY);
    const char taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)::write(ready[1], &taken, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char taken = 'n';
  const bool answered = ::read(ready[0], &taken, 1) == 1;
  ::close(ready[0]);
  if (!answered || taken != 'y') {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

class NotebookLockTest : public ::testing::Test {
 protected:
  TempFolder dir;
  fs::path folder = dir / "nb";

  Json one_note() { return make_document(Json::array({make_note(kA, "Plan", "short plan")})); }
  void save_first() {
    Vault first = open_test_vault(folder);
    ASSERT_TRUE(save_document(first, one_note()));
  }
};

}  // namespace

TEST_F(NotebookLockTest, AnOpenNotebookIsHeldAgainstEveryOtherOpenOfItsLockFile) {
  save_first();
  Vault vault = open_test_vault(folder);
  ASSERT_TRUE(load_document(vault));
  OtherCopy other(folder);
  EXPECT_FALSE(other.try_lock());

  // A second record of this process (a moved notebook's, a reader's) shares the hold.
  Vault same_process = open_test_vault(folder);
  EXPECT_TRUE(load_document(same_process));
  EXPECT_FALSE(other.try_lock());

  // Released when the last record of the notebook goes.
  vault = open_test_vault(dir / "elsewhere");
  same_process = open_test_vault(dir / "elsewhere");
  EXPECT_TRUE(other.try_lock());
}

TEST_F(NotebookLockTest, ASecondCopySaysSoAndWritesNothingUntilTheFirstLetsGo) {
  save_first();
  const fs::path temp = folder / ("Notes/Plan--1a2b3c4d.md." + kUuid + ".tmp");
  write_text(temp, "the other copy's save in progress");
  const std::string index_before = read_text(folder / ".quorvale/notebook.json");
  OtherCopy other(folder);
  ASSERT_TRUE(other.try_lock());

  Vault second = open_test_vault(folder);
  struct Step {
    const char* name;
    Status (*run)(Vault&, const Json&);
  };
  const Step steps[] = {
      {"load",
       [](Vault& v, const Json&) -> Status {
         auto loaded = load_document(v);
         return loaded ? Status{} : fail(loaded.error());
       }},
      {"load as text",
       [](Vault& v, const Json&) -> Status {
         auto loaded = load_vault(v);
         return loaded ? Status{} : fail(loaded.error());
       }},
      {"save",
       [](Vault& v, const Json& document) -> Status {
         auto saved = save_document(v, document);
         return saved ? Status{} : fail(saved.error());
       }},
      {"save as text",
       [](Vault& v, const Json& document) -> Status {
         auto saved = save_vault(v, compact_json(document));
         return saved ? Status{} : fail(saved.error());
       }},
      {"unlock",
       [](Vault& v, const Json&) -> Status {
         auto unlocked = unlock_vault(v, "password");
         return unlocked ? Status{} : fail(unlocked.error());
       }},
  };
  Json changed = make_document(Json::array({make_note(kB, "Other", "from the second copy")}));
  for (const Step& step : steps) {
    auto outcome = step.run(second, changed);
    ASSERT_FALSE(outcome) << step.name;
    EXPECT_EQ(outcome.error(), kNotebookOpenElsewhere) << step.name;
  }
  EXPECT_EQ(read_text(folder / ".quorvale/notebook.json"), index_before);
  EXPECT_FALSE(fs::exists(folder / "Notes/Other--5e6f7a8b.md"));
  EXPECT_TRUE(fs::exists(temp));  // not swept from under the copy that is saving

  // Try again once the other copy has closed the notebook.
  other.release();
  auto loaded = load_document(second);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)["notes"][0]["body"], "short plan");
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(save_document(second, changed));
}

TEST_F(NotebookLockTest, ALockIsGoneWithTheProcessThatHeldItEvenAfterAKill) {
  save_first();
  OtherCopy make_file(folder);
  make_file.release();
  const pid_t child = hold_lock_in_child(folder);
  ASSERT_GT(child, 0);
  Vault vault = open_test_vault(folder);
  auto refused = load_document(vault);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kNotebookOpenElsewhere);

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  auto loaded = load_document(vault);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ((*loaded)["notes"].size(), 1u);
}

TEST_F(NotebookLockTest, TheLockFollowsTheNotebookFolderAndAMissingOneIsNotMadeByALoad) {
  // Nothing to protect, nothing written: the first save makes the folder and holds it.
  Vault vault = open_test_vault(folder);
  auto empty = load_document(vault);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->is_null());
  EXPECT_FALSE(fs::exists(folder));
  ASSERT_TRUE(save_document(vault, one_note()));
  EXPECT_FALSE(OtherCopy(folder).try_lock());

  // The folder replaced while open (deleted and made again, or moved away): the next save
  // takes the lock of the folder now there, and is refused while another copy has it.
  fs::remove_all(folder);
  OtherCopy other(folder);
  ASSERT_TRUE(other.try_lock());
  auto refused = save_document(vault, one_note());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kNotebookOpenElsewhere);
  EXPECT_FALSE(fs::exists(folder / ".quorvale/notebook.json"));
  other.release();
  EXPECT_TRUE(save_document(vault, one_note()));
  EXPECT_FALSE(OtherCopy(folder).try_lock());
}

}  // namespace lock_test
