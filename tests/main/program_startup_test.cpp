// Start-up of the real executable in test mode: reports, exit codes and the second launch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

using namespace std::chrono_literals;
using vellumry::test_support::ChildProcess;
using vellumry::test_support::program_under_test;
using vellumry::test_support::read_text;
using vellumry::test_support::TempFolder;

namespace {

// Every path under the folder with its size and modification time, the web engine's
// own data left out.
std::set<std::string> tree(const std::filesystem::path& root) {
  // Each entry joins path, size and time in one string, so two snapshots compare with ==. A file
  // that is added, removed, resized or given a new time changes the set.
  std::set<std::string> entries;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    auto relative = std::filesystem::relative(it->path(), root).string();
    if (relative.starts_with("app-data/webview")) continue;
    std::error_code ec;
    auto time = std::filesystem::last_write_time(it->path(), ec).time_since_epoch().count();
    // Folders count as 0, because file_size is meant for regular files. A change inside a folder
    // still shows through the folder's own time and its children's entries.
    auto size = it->is_regular_file() ? it->file_size() : 0;
    entries.insert(relative + " " + std::to_string(size) + " " + std::to_string(time));
  }
  return entries;
}

// This is a macro because GTEST_SKIP returns from the function it stands in, which has to be the
// test itself. It also leaves `program` in the test's scope, where *program may be read from here
// on.
#define REQUIRE_PROGRAM()              \
  auto program = program_under_test(); \
  if (!program) GTEST_SKIP() << "VELLUMRY_BIN does not name the built program"

// The parent folders come first, since an ofstream creates none and would fail without throwing.
// The unnamed stream closes at the end of its statement, so the text is written out before a child
// process starts.
void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A stored location whose existence cannot be tested (a file stands where a folder of
// its path would be) makes the notebook folder unknowable.
void make_location_unknowable(const std::filesystem::path& test_dir) {
  write_file(test_dir / "file", "x");
  write_file(test_dir / "app-data/notebook-location.json",
             R"({"root":")" + (test_dir / "file/notes").string() + R"("})");
}

// The values are std::nullopt, not "", to mark the variables as absent. Tests copy the map before
// they add their own variable.
const std::map<std::string, std::optional<std::string>> kNoDisplay = {{"DISPLAY", std::nullopt},
                                                                      {"WAYLAND_DISPLAY", std::nullopt}};

}  // namespace

TEST(ProgramStartup, AFailureIsAppendedToTheTestFolderWithExitCodeOne) {
  REQUIRE_PROGRAM();
  TempFolder test_dir;
  make_location_unknowable(test_dir.path());
  auto env = kNoDisplay;
  env["QUORVALE_NOTES_TEST_DIR"] = test_dir.path().string();
  for (int run = 0; run < 2; ++run) {
    ChildProcess child(*program, {}, env, test_dir.path());
    EXPECT_EQ(child.wait_for_exit(20s), 1);
  }
  const std::string report = read_text(test_dir / "startup-error.txt");
  const std::string prefix = "Vellumry: Your notebook folder could not be checked.\n\n";
  ASSERT_TRUE(report.starts_with(prefix)) << report;
  // Two appended reports of n bytes give 2n, so the text from n on equals the first n bytes. A
  // second run that overwrote the file would leave one report, whose halves differ.
  EXPECT_EQ(report.substr(report.size() / 2), report.substr(0, report.size() / 2)) << "two equal reports";
  EXPECT_TRUE(report.ends_with("\n"));
}

TEST(ProgramStartup, AnEmptyTestFolderVariableMeansTheWorkingFolder) {
  REQUIRE_PROGRAM();
  TempFolder cwd;
  make_location_unknowable(cwd.path());
  auto env = kNoDisplay;
  // Set but empty is a different case from unset. The temporary folder reaches the child as its
  // working folder alone, and both the stored location and the report are expected there.
  env["QUORVALE_NOTES_TEST_DIR"] = "";
  ChildProcess child(*program, {}, env, cwd.path());
  EXPECT_EQ(child.wait_for_exit(20s), 1);
  EXPECT_TRUE(read_text(cwd / "startup-error.txt").starts_with("Vellumry: Your notebook folder could not be checked."));
}

TEST(ProgramStartup, AnUnusableLocationFileIsNamedToTheUserAndKept) {
  REQUIRE_PROGRAM();
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path& file);
  };
  // The folder is not empty, so a plain remove could not delete it. The FIFO has no writer, so a
  // plain blocking open for reading would not return and the exit check below would fail.
  const Case cases[] = {
      {"a folder", [](const std::filesystem::path& file) { std::filesystem::create_directories(file / "inside"); }},
      {"a FIFO", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"past 64 KB",
       [](const std::filesystem::path& file) {
         // The object takes 21 bytes and the spaces 70000, together 70021, above 65536. Trailing
         // spaces are valid JSON, so the size alone makes this file unusable.
         write_file(file, R"({"root":"/srv/notes"})" + std::string(70000, ' '));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder test_dir;
    const auto file = test_dir / "app-data/notebook-location.json";
    std::filesystem::create_directories(file.parent_path());
    c.make(file);
    auto env = kNoDisplay;
    env["QUORVALE_NOTES_TEST_DIR"] = test_dir.path().string();
    // Without a display the question goes to standard error and counts as "Quit".
    ChildProcess child(*program, {}, env, test_dir.path(), test_dir / "stderr.txt");
    // Quitting at the question is a normal end, hence 0 and no startup-error.txt, unlike the
    // unknowable folder that ends with 1.
    EXPECT_EQ(child.wait_for_exit(20s), 0);
    const std::string said = read_text(test_dir / "stderr.txt");
    EXPECT_NE(said.find("The stored notebook location \"" + file.string() + "\""), std::string::npos) << said;
    EXPECT_NE(said.find("use the default folder"), std::string::npos) << said;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file)));
    EXPECT_FALSE(std::filesystem::exists(test_dir / "startup-error.txt"));
  }
}

TEST(ProgramStartup, LeftoversOfCutShortWritesAndMovesGoBeforeTheNotebookOpens) {
  REQUIRE_PROGRAM();
  TempFolder test_dir;
  const auto data = test_dir / "app-data";
  const std::string temp = ".1b9d6bcd-bbfd-4b2d-9b5d-ab8dfbbd4bed.tmp";
  // The same suffix goes on each name, so the name before it decides: the `photo.jpg` files have
  // to stay although they end like the others.
  const std::pair<std::filesystem::path, bool> temps[] = {
      {data / ("notebook-location.json" + temp), true},     {data / ("Local State" + temp), true},
      {data / ("backups/before-native.json" + temp), true}, {data / ("photo.jpg" + temp), false},
      {data / ("backups/photo.jpg" + temp), false},
  };
  for (const auto& [path, ours] : temps) write_file(path, "left behind");
  const auto staging = test_dir / "Elsewhere/.Notebook.vellumry-move-1b9d6bcd-bbfd-4b2d-9b5d-ab8dfbbd4bed";
  write_file(staging / "Notes/Plan--1a2b3c4d.md", "a copy of a note");
  // The record names the staging folder by its full path. That folder goes, its parent "Elsewhere"
  // stays, and the record itself goes as well.
  write_file(data / "notebook-move.json", R"({"staging":[")" + staging.string() + R"("]})");

  auto env = kNoDisplay;
  env["QUORVALE_NOTES_TEST_DIR"] = test_dir.path().string();
  ChildProcess child(*program, {}, env, test_dir.path());
  EXPECT_EQ(child.wait_for_exit(20s), 101);  // no display: no shell, after the notebook is open
  for (const auto& [path, ours] : temps) EXPECT_EQ(std::filesystem::exists(path), !ours) << path;
  EXPECT_FALSE(std::filesystem::exists(staging));
  EXPECT_TRUE(std::filesystem::exists(test_dir / "Elsewhere"));
  EXPECT_FALSE(std::filesystem::exists(data / "notebook-move.json"));
}

TEST(ProgramStartup, AShellThatCannotBeBuiltEndsWith101AndNoReport) {
  REQUIRE_PROGRAM();
  TempFolder test_dir;
  auto env = kNoDisplay;
  env["QUORVALE_NOTES_TEST_DIR"] = test_dir.path().string();
  ChildProcess child(*program, {}, env, test_dir.path());
  // No bad location is stored here, so start-up gets as far as the shell. Its 101 tells this apart
  // from the failures that end with 1 and write a report.
  EXPECT_EQ(child.wait_for_exit(20s), 101);
  EXPECT_FALSE(std::filesystem::exists(test_dir / "startup-error.txt"));
}

TEST(ProgramStartup, ASecondLaunchEndsWithZeroAndChangesNothing) {
  REQUIRE_PROGRAM();
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (the test command runs under Xvfb)";
  TempFolder test_dir;
  std::map<std::string, std::optional<std::string>> env = {{"QUORVALE_NOTES_TEST_DIR", test_dir.path().string()}};
  ChildProcess first(*program, {}, env, test_dir.path());
  // The running copy has opened its window once its web engine made its data folder, and its
  // page has loaded once the first run's welcome notebook is written; only then does the tree
  // stand still.
  const auto started = [&] {
    return std::filesystem::exists(test_dir / "app-data/webview") &&
           std::filesystem::exists(test_dir / "notebook/.quorvale/notebook.json");
  };
  // At most 1200 rounds of 50 ms, about a minute. wait_for_exit(0ms) just polls and gives no value
  // while the copy runs, so the loop also stops when that copy dies early.
  for (int i = 0; i < 1200 && !started() && !first.wait_for_exit(0ms); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(started()) << "the first copy opened its window and wrote the welcome notebook";
  // The first copy has to be alive here, or the second launch would itself be a first one.
  ASSERT_FALSE(first.wait_for_exit(0ms)) << "the first copy keeps running";
  const auto before = tree(test_dir.path());

  ChildProcess second(*program, {"--some-switch"}, env, test_dir.path());
  EXPECT_EQ(second.wait_for_exit(20s), 0);
  EXPECT_EQ(tree(test_dir.path()), before);
  EXPECT_FALSE(first.wait_for_exit(200ms)) << "the first copy is still running";
}
