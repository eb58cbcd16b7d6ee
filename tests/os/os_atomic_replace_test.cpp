#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>

#include "os/atomic_replace.hpp"
#include "os/atomic_temp_name.hpp"
#include "os/file_ops.hpp"
#include "support/temp_folder.hpp"

using namespace vellumry;
using namespace vellumry::file_ops;
using vellumry::test_support::has_temp_file;
using vellumry::test_support::read_text;
using vellumry::test_support::TempFolder;
using vellumry::test_support::write_text;
namespace fs = std::filesystem;

namespace {

const std::string kEio = "Input/output error (os error 5)";
const std::string kRefused = "The written file does not read back.";

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Fixes the umask so that the modes a test expects do not depend on the environment.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

}  // namespace

// A failure at each step of a replace, with the temporary file kept or removed: before
// the rename the old target is whole; after it (the folder flush) the new one is in
// place and the failure still reported. A kept temporary file holds the new text.
TEST(AtomicReplace, FailureAtEachStepLeavesOneWholeTarget) {
  struct Step {
    const char* name;
    std::optional<Op> op;
    unsigned nth;
    bool target_replaced;
    bool temp_may_stay;
    std::string error;
  };
  const Step steps[] = {
      {"create", Op::create, 1, false, false, kEio},   {"write", Op::write, 1, false, true, kEio},
      {"file flush", Op::flush, 1, false, true, kEio}, {"verify", std::nullopt, 0, false, true, kRefused},
      {"rename", Op::rename, 1, false, true, kEio},    {"folder flush", Op::flush, 2, true, false, kEio},
  };
  for (const Step& step : steps) {
    for (bool remove_temp : {true, false}) {
      SCOPED_TRACE(::testing::Message() << step.name << (remove_temp ? ", temp removed" : ", temp kept"));
      TempFolder dir;
      write_text(dir / "target", "old");
      auto folder = open_folder(dir.path());
      ASSERT_TRUE(folder);
      ReplaceOptions options;
      options.remove_temp_on_failure = remove_temp;
      if (!step.op) options.verify = [](const Handle&, const std::string&) -> Status { return fail(kRefused); };

      std::optional<FaultInjection> fault;
      if (step.op) fault.emplace(*step.op, step.nth, EIO);
      Status replaced = replace_in(*folder, "target", "new", options);
      ASSERT_FALSE(replaced);
      EXPECT_EQ(replaced.error(), step.error);
      EXPECT_EQ(read_text(dir / "target"), step.target_replaced ? "new" : "old");
      const bool temp_stays = step.temp_may_stay && !remove_temp;
      ASSERT_EQ(has_temp_file(dir.path()), temp_stays);
      if (temp_stays) {
        for (const auto& name : test_support::list_tree(dir.path())) {
          if (name != "target") {
            EXPECT_EQ(read_text(dir / name), step.name == std::string("write") ? "" : "new");
          }
        }
      }
    }
  }
}

// Which mode the new file gets: a replaced regular file keeps its own unless told not
// to; a link in the target's place is replaced by the file, and its pointee's mode is
// taken only when links are followed.
TEST(AtomicReplace, ModeOfTheReplacedTarget) {
  Umask umask(022);
  struct Case {
    const char* name;
    bool link;  // the target is a link to a 0600 file
    bool keep_existing_mode;
    bool follow_link_for_mode;
    unsigned expected;
  };
  const Case cases[] = {
      {"regular file kept", false, true, false, 0600},
      {"regular file not kept", false, false, false, 0640},
      {"link not followed", true, true, false, 0640},
      {"link followed", true, true, true, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const fs::path existing = c.link ? dir / "pointee" : dir / "target";
    write_text(existing, "old");
    ASSERT_EQ(::chmod(existing.c_str(), 0600), 0);
    if (c.link) fs::create_symlink("pointee", dir / "target");
    auto folder = open_folder(dir.path());
    ASSERT_TRUE(folder);
    ReplaceOptions options;
    options.new_file_mode = 0640;
    options.keep_existing_mode = c.keep_existing_mode;
    options.follow_link_for_mode = c.follow_link_for_mode;
    ASSERT_TRUE(replace_in(*folder, "target", "new", options));
    EXPECT_FALSE(fs::is_symlink(dir / "target"));
    EXPECT_EQ(read_text(dir / "target"), "new");
    EXPECT_EQ(mode_of(dir / "target"), c.expected);
    if (c.link) {
      EXPECT_EQ(read_text(dir / "pointee"), "old");
    }
  }
}

TEST(AtomicReplace, RefusingAnExistingTargetLeavesItAndNoTemporaryFile) {
  TempFolder dir;
  write_text(dir / "taken", "old");
  auto folder = open_folder(dir.path());
  ASSERT_TRUE(folder);
  ReplaceOptions options;
  options.replace_existing = false;
  EXPECT_EQ(replace_in(*folder, "taken", "new", options).error(), "File exists (os error 17)");
  EXPECT_EQ(read_text(dir / "taken"), "old");
  ASSERT_TRUE(replace_in(*folder, "free", "new", options));
  EXPECT_EQ(read_text(dir / "free"), "new");
  EXPECT_FALSE(has_temp_file(dir.path()));
}

// The two halves apart: a prepared file leaves the target alone until its commit, and
// one dropped without a commit is a failure like any other.
TEST(AtomicReplace, PreparedFileReplacesOnlyOnCommit) {
  TempFolder dir;
  write_text(dir / "target", "old");
  auto folder = open_folder(dir.path());
  ASSERT_TRUE(folder);
  for (bool remove_temp : {true, false}) {
    ReplaceOptions options;
    options.remove_temp_on_failure = remove_temp;
    {
      auto prepared = prepare_replace(*folder, "target", "dropped", options);
      ASSERT_TRUE(prepared) << prepared.error();
      EXPECT_EQ(read_text(dir / prepared->temp_name()), "dropped");
      EXPECT_EQ(read_text(dir / "target"), "old");
    }
    EXPECT_EQ(has_temp_file(dir.path()), !remove_temp);
  }
  for (const auto& name : test_support::list_tree(dir.path())) {
    if (name != "target") fs::remove(dir / name);
  }

  auto prepared = prepare_replace(*folder, "target", "new");
  ASSERT_TRUE(prepared);
  ASSERT_TRUE(commit_replace(std::move(*prepared)));
  EXPECT_EQ(read_text(dir / "target"), "new");
  EXPECT_EQ(test_support::list_tree(dir.path()), std::set<std::string>{"target"});
}

// Bytes handed over in pieces make the same file and count as one write; a failing
// piece or producer stops the replace before the rename.
TEST(AtomicReplace, StreamedPiecesReplaceAsOneWrite) {
  TempFolder dir;
  write_text(dir / "target", "old");
  auto folder = open_folder(dir.path());
  ASSERT_TRUE(folder);
  const auto three_pieces = [](const PieceSink& sink) -> Status {
    for (const char* piece : {"new ", "", "text"}) {
      if (auto passed = sink(piece); !passed) return passed;
    }
    return {};
  };
  {
    // The second write of the process is the next file's, not the second piece.
    FaultInjection fault(Op::write, 2, EIO);
    auto prepared = prepare_replace_streamed(*folder, "target", three_pieces);
    ASSERT_TRUE(prepared) << prepared.error();
    ASSERT_TRUE(commit_replace(std::move(*prepared)));
    EXPECT_EQ(read_text(dir / "target"), "new text");
    EXPECT_EQ(prepare_replace(*folder, "other", "x").error(), kEio);
  }
  const struct {
    const char* name;
    PieceProducer produce;
    std::optional<Op> op;
    std::string error;
  } failures[] = {
      {"write", three_pieces, Op::write, kEio},
      {"producer",
       [](const PieceSink& sink) -> Status {
         (void)sink("half");
         return fail("The index could not be written.");
       },
       std::nullopt, "The index could not be written."},
  };
  for (const auto& failure : failures) {
    std::optional<FaultInjection> fault;
    if (failure.op) fault.emplace(*failure.op, 1, EIO);
    auto prepared = prepare_replace_streamed(*folder, "target", failure.produce);
    ASSERT_FALSE(prepared) << failure.name;
    EXPECT_EQ(prepared.error(), failure.error) << failure.name;
    EXPECT_EQ(read_text(dir / "target"), "new text") << failure.name;
    EXPECT_EQ(test_support::list_tree(dir.path()), std::set<std::string>{"target"}) << failure.name;
  }
}

// A commit that keeps the old file leaves it under the temporary name, only where a regular
// file was replaced; a folder in the target's place is refused as a rename refuses it.
TEST(AtomicReplace, CommitKeepingOldLeavesTheReplacedFileUnderTheTemporaryName) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> place;  // what stands at the target
    std::optional<bool> kept;                    // nullopt: the commit fails
  };
  const Case cases[] = {
      {"a file", [](const fs::path& target) { write_text(target, "old"); }, true},
      {"nothing", [](const fs::path&) {}, false},
      {"a link", [](const fs::path& target) { fs::create_symlink("elsewhere", target); }, false},
      {"a folder", [](const fs::path& target) { fs::create_directory(target); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    c.place(dir / "target");
    auto folder = open_folder(dir.path());
    ASSERT_TRUE(folder);
    auto prepared = prepare_replace(*folder, "target", "new");
    ASSERT_TRUE(prepared) << prepared.error();
    const std::string temp = prepared->temp_name();
    auto committed = commit_replace_keeping_old(std::move(*prepared));
    if (!c.kept) {
      EXPECT_FALSE(committed);
      EXPECT_TRUE(fs::is_directory(dir / "target"));
      EXPECT_FALSE(has_temp_file(dir.path()));
      continue;
    }
    ASSERT_TRUE(committed) << committed.error();
    EXPECT_EQ(*committed, *c.kept);
    EXPECT_EQ(read_text(dir / "target"), "new");
    if (*c.kept) {
      EXPECT_EQ(read_text(dir / temp), "old");
    } else {
      EXPECT_EQ(test_support::list_tree(dir.path()), std::set<std::string>{"target"});
    }
  }
}

TEST(AtomicReplace, TempNameIsTheTargetAFreshUuidAndTmp) {
  const std::regex form(R"(notes\.md\.[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\.tmp)");
  auto first = atomic_temp_name("notes.md");
  auto second = atomic_temp_name("notes.md");
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::regex_match(*first, form)) << *first;
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(is_atomic_temp_name(*first));
  EXPECT_FALSE(is_atomic_temp_name("notes.md"));
}
