// The one-time copy's file work: which files are taken, how they are copied and
// verified, and the exact manifest and README.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "crypto/sha256.hpp"
#include "snapshot/snapshot_listing.hpp"
#include "snapshot/snapshot_writer.hpp"
#include "support/temp_folder.hpp"

using namespace vellumry;
using namespace vellumry::snapshot;
using test_support::read_text;
using test_support::TempFolder;
using test_support::write_text;
namespace fs = std::filesystem;

namespace {

// Mixes upper and lower case on purpose: together with the ending .TMP it checks that temporary
// names are recognised in any case.
constexpr const char* kUuid = "0123abcd-4567-4def-89ab-CDEF01234567";

// Returns a set because the order of a listing depends on the file system. A failed listing is
// reported as a test failure and yields an empty set.
std::set<std::string> listed(const fs::path& notebook, bool encrypted) {
  auto files = list_snapshot_files(notebook, encrypted);
  EXPECT_TRUE(files) << files.error();
  std::set<std::string> names;
  if (files) {
    for (const auto& file : *files) names.insert(file.relative.generic_string());
  }
  return names;
}

// A notebook with notes, index, trash, recovered copies, temporaries, foreign files,
// links and a FIFO.
void fill_mixed_notebook(const TempFolder& dir, const fs::path& notebook) {
  write_text(notebook / "Work/Plan.md", "plan");
  write_text(notebook / "Work/SHOUT.MD", "loud");
  write_text(notebook / "Work/diagram.png", "png");
  write_text(notebook / "settings.json", "{}");
  write_text(notebook / ".quorvale/notebook.json", "{}");
  write_text(notebook / ".quorvale/trash/Old.md", "old");
  write_text(notebook / ".quorvale/recovered/Plan.md.copy", "copy");
  // Lies in .quorvale, where other files are taken whatever their type, so only its temporary name
  // can keep it out.
  write_text(notebook / ".quorvale/notebook.json.1b9d6bcd-bbfd-4b2d-9b5d-ab8dfbbd4bed.tmp", "{");
  write_text(notebook / (std::string("Work/Plan.md.") + kUuid + ".TMP"), "half");
  // A .quorvale folder below the top has no special standing, and this file is no note, so it is
  // left out.
  write_text(notebook / "Deep/.quorvale/inner.json", "{}");
  write_text(dir / "outside/Secret.md", "secret");
  // Neither link may be followed, or Secret.md from outside the notebook would end up in the copy.
  fs::create_directory_symlink(dir / "outside", notebook / "Linked");
  fs::create_symlink(dir / "outside/Secret.md", notebook / "Alias.md");
  // Named like a note, but opening a FIFO to read can block until someone writes to it, so the
  // listing must go by file type and not by name alone.
  ASSERT_EQ(::mkfifo((notebook / "pipe.md").c_str(), 0600), 0);
}

// Stands in for the state before write_snapshot is called: the partial folder already exists and
// is empty. dir comes first because both paths are built from it.
struct Copied {
  TempFolder dir;
  fs::path notebook = dir / "Notes";
  fs::path destination = dir / "backups/before-native.partial-x";
  Copied() { fs::create_directories(destination); }
};

SnapshotFile file_of(const fs::path& notebook, const std::string& relative) {
  return {relative, fs::file_size(notebook / relative)};
}

// Answers the same moment at each call. With the request's own start time no time passes, so the
// budget cannot run out.
MonotonicClock fixed_clock(std::chrono::steady_clock::time_point at) {
  return [at] { return at; };
}

}  // namespace

TEST(SnapshotListing, TakesNotesAndQuorvaleOfPlainAndOnlySealedFilesOfEncrypted) {
  TempFolder dir;
  const fs::path notebook = dir / "Notes";
  fill_mixed_notebook(dir, notebook);
  EXPECT_EQ(listed(notebook, false),
            (std::set<std::string>{"Work/Plan.md", "Work/SHOUT.MD", ".quorvale/notebook.json", ".quorvale/trash/Old.md",
                                   ".quorvale/recovered/Plan.md.copy"}));

  write_text(notebook / ".quorvale/notebook.encrypted.json", "{}");
  write_text(notebook / ".quorvale/protected.json", "{}");
  // The readable notes, index and trash are still on disk but stay out. Besides the two sealed
  // files, only the recovered copy is taken.
  EXPECT_EQ(listed(notebook, true),
            (std::set<std::string>{".quorvale/recovered/Plan.md.copy", ".quorvale/notebook.encrypted.json",
                                   ".quorvale/protected.json"}));
}

TEST(SnapshotListing, QuorvaleInAnyCaseCountsOnlyAtTheTop) {
  TempFolder dir;
  const fs::path notebook = dir / "Notes";
  write_text(notebook / ".QuorVale/state.bin", "x");
  write_text(notebook / "Sub/.quorvale/state.bin", "x");
  EXPECT_EQ(listed(notebook, false), (std::set<std::string>{".QuorVale/state.bin"}));
}

TEST(SnapshotListing, MissingFolderListsEmptyAndSizesComeFromTheListing) {
  TempFolder dir;
  // A folder that does not exist is an empty listing and not an error; listed would report an
  // error as a failure.
  EXPECT_TRUE(listed(dir / "nowhere", false).empty());
  write_text(dir / "Notes/a.md", "12345");
  auto files = list_snapshot_files(dir / "Notes", false);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ(files->front().size, 5u);
}

TEST(SnapshotListing, WalksEachSubfolderWhereItIsMet) {
  TempFolder dir;
  const fs::path notebook = dir / "Notes";
  for (const char* name : {"a.md", "b/1.md", "b/c/2.md", "b/3.md", "d.md", "e/4.md"}) write_text(notebook / name, "x");
  auto files = list_snapshot_files(notebook, false);
  ASSERT_TRUE(files);
  // Whatever order the file system lists in, a folder's files form one unbroken run.
  std::vector<std::string> order;
  for (const auto& file : *files) order.push_back(file.relative.generic_string());
  // True if the matching entries stand next to each other: positions 1, 2 and 3 give 3 - 1 + 1 =
  // 3, while 1, 2 and 4 give 4 for three entries. The prefix must match at least once, since front
  // and back are read unchecked.
  auto run_of = [&](const std::string& prefix) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (order[i].starts_with(prefix)) at.push_back(i);
    }
    return at.back() - at.front() + 1 == at.size();
  };
  EXPECT_EQ(order.size(), 6u);
  EXPECT_TRUE(run_of("b/"));
  EXPECT_TRUE(run_of("b/c/"));
  EXPECT_TRUE(run_of("e/"));
}

TEST(SnapshotWriter, CopiesVerifiesAndWritesExactManifestAndReadme) {
  Copied c;
  write_text(c.notebook / "Work/Plan.md", "plan text");
  write_text(c.notebook / ".quorvale/notebook.json", "{\"notes\":[]}");
  const std::vector<SnapshotFile> files = {file_of(c.notebook, "Work/Plan.md"),
                                           file_of(c.notebook, ".quorvale/notebook.json")};
  const auto now = std::chrono::steady_clock::now();
  const SnapshotRequest request{files, now, kSnapshotLimits, c.notebook, c.destination, "1.3.3", 1741305600000, false};
  ASSERT_TRUE(write_snapshot(request, fixed_clock(now)));

  EXPECT_EQ(read_text(c.destination / "notebook/Work/Plan.md"), "plan text");
  // The files appear in the order of the request and are not sorted, otherwise .quorvale would
  // come before Work. Each value is the SHA-256 of the file's content.
  EXPECT_EQ(read_text(c.destination / "manifest.json"),
            "{\"version\":\"1.3.3\",\"createdAt\":1741305600000,\"notebook\":\"" + c.notebook.string() +
                "\",\"encrypted\":false,\"files\":{\"Work/Plan.md\":\"" + crypto::sha256_hex("plan text") +
                "\",\".quorvale/notebook.json\":\"" + crypto::sha256_hex("{\"notes\":[]}") + "\"}}");
  EXPECT_EQ(read_text(c.destination / "README.txt"),
            "Vellumry made this copy of your notebook on 2025-03-07 (UTC), the first time Vellumry 1.3.3 opened it "
            "and before it changed anything. It is an exact copy of the notes Vellumry keeps in:\r\n"
            "\r\n" +
                c.notebook.string() +
                "\r\n"
                "\r\n"
                "To go back to this copy:\r\n"
                "1. Quit Vellumry.\r\n"
                "2. Rename your current notebook folder, \"Notes\", for example to \"Notes (newer)\", so nothing in "
                "it is lost.\r\n"
                "3. Copy the \"notebook\" folder from here to the same place, and rename the copy to \"Notes\".\r\n"
                "4. Open Vellumry.\r\n"
                "\r\n"
                "Vellumry deletes this copy on 2025-04-06 (UTC), 30 days after making it, or as soon as you turn on "
                "notebook encryption, so that no unencrypted copy is left behind.\r\n");
  EXPECT_EQ(test_support::list_tree(c.destination),
            (std::set<std::string>{"README.txt", "manifest.json", "notebook", "notebook/.quorvale",
                                   "notebook/.quorvale/notebook.json", "notebook/Work", "notebook/Work/Plan.md"}));
}

TEST(SnapshotWriter, EncryptedReadmeAndRootFolderName) {
  // The root has no last path component to name, so the text falls back to "notebook". The
  // encrypted form adds the sentence about the password and drops the clause about turning
  // encryption on.
  EXPECT_EQ(snapshot_readme("1.3.3", "/", 0, 2592000000, true),
            "Vellumry made this copy of your notebook on 1970-01-01 (UTC), the first time Vellumry 1.3.3 opened it "
            "and before it changed anything. It is an exact copy of the notes Vellumry keeps in:\r\n\r\n/\r\n\r\n"
            "To go back to this copy:\r\n1. Quit Vellumry.\r\n"
            "2. Rename your current notebook folder, \"notebook\", for example to \"notebook (newer)\", so nothing in "
            "it is lost.\r\n"
            "3. Copy the \"notebook\" folder from here to the same place, and rename the copy to \"notebook\".\r\n"
            "4. Open Vellumry.\r\n\r\n"
            "Your notebook was encrypted, so this copy is too. It opens with the vault password the notebook had "
            "then.\r\n"
            "Vellumry deletes this copy on 1970-01-31 (UTC), 30 days after making it.\r\n");
}

TEST(SnapshotWriter, UtcDates) {
  // The last millisecond of a day still belongs to it. For -1 the division has to round down to
  // the day before the epoch, where truncation would give day 0. Years are not cut to four digits.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01"},
      {86399999, "1970-01-01"},
      {-1, "1969-12-31"},
      {951782400000, "2000-02-29"},
      {253402300799999, "9999-12-31"},
      {253402300800000, "10000-01-01"},
  };
  for (const auto& [ms, date] : cases) EXPECT_EQ(utc_date(ms), date) << ms;
  // The expiry date saturates instead of wrapping.
  EXPECT_NE(
      snapshot_readme("v", "/n", INT64_MAX - 5, 2592000000, false).find("on " + utc_date(INT64_MAX) + " (UTC), 30"),
      std::string::npos);
}

TEST(SnapshotWriter, EmptyListWritesNoNotebookFolder) {
  Copied c;
  const std::vector<SnapshotFile> none;
  const auto now = std::chrono::steady_clock::now();
  ASSERT_TRUE(
      write_snapshot({none, now, kSnapshotLimits, c.notebook, c.destination, "1.3.3", 5, true}, fixed_clock(now)));
  EXPECT_FALSE(fs::exists(c.destination / "notebook"));
  // No files is still a valid copy: the manifest is written, with an empty object for the files.
  EXPECT_NE(read_text(c.destination / "manifest.json").find("\"encrypted\":true,\"files\":{}}"), std::string::npos);
}

TEST(SnapshotWriter, BudgetIsTestedBeforeEachFileOnly) {
  Copied c;
  write_text(c.notebook / "a.md", std::string(300000, 'a'));
  write_text(c.notebook / "b.md", "b");
  const std::vector<SnapshotFile> files = {file_of(c.notebook, "a.md"), file_of(c.notebook, "b.md")};
  const auto start = std::chrono::steady_clock::now();
  SnapshotLimits limits;
  limits.copy_budget = std::chrono::seconds(30);

  // Spent before the first file: nothing is copied.
  auto spent = write_snapshot({files, start, limits, c.notebook, c.destination, "1.3.3", 0, false},
                              fixed_clock(start + std::chrono::seconds(30)));
  ASSERT_FALSE(spent);
  EXPECT_EQ(spent.error(), kCopyTooLong);
  EXPECT_FALSE(fs::exists(c.destination / "notebook"));

  // One nanosecond short when the first file begins: it is finished, the next is not begun.
  int calls = 0;
  // The first reading falls just inside the budget and each later one is beyond it, as if copying
  // the first file had taken over a second.
  MonotonicClock clock = [&] {
    return start + (calls++ == 0 ? std::chrono::seconds(30) - std::chrono::nanoseconds(1) : std::chrono::seconds(31));
  };
  auto late = write_snapshot({files, start, limits, c.notebook, c.destination, "1.3.3", 0, false}, clock);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), kCopyTooLong);
  // The full size shows that a file once begun is not cut off when time runs out.
  EXPECT_EQ(fs::file_size(c.destination / "notebook/a.md"), 300000u);
  EXPECT_FALSE(fs::exists(c.destination / "notebook/b.md"));
  // The manifest is missing because the run stopped before all the files were copied.
  EXPECT_FALSE(fs::exists(c.destination / "manifest.json"));
}

TEST(SnapshotWriter, FailuresAnswerTheSystemText) {
  Copied c;
  write_text(c.notebook / "a.md", "a");
  // The list is written by hand, so it can name a file that is not there. The first entry is
  // copied before the second fails, and it stays in the destination for the next step.
  const std::vector<SnapshotFile> files = {{"a.md", 1}, {"gone.md", 1}};
  const auto now = std::chrono::steady_clock::now();
  auto missing =
      write_snapshot({files, now, kSnapshotLimits, c.notebook, c.destination, "1.3.3", 0, false}, fixed_clock(now));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // A copy already there is never overwritten.
  const std::vector<SnapshotFile> again = {{"a.md", 1}};
  auto exists =
      write_snapshot({again, now, kSnapshotLimits, c.notebook, c.destination, "1.3.3", 0, false}, fixed_clock(now));
  ASSERT_FALSE(exists);
  EXPECT_EQ(exists.error(), "File exists (os error 17)");
}

TEST(SnapshotWriter, CompleteStatusFromManifest) {
  TempFolder dir;
  struct Case {
    const char* manifest;  // nullptr: no manifest
    const char* status;
  };
  // A manifest that is missing or unreadable still gives a complete status with defaults. Members
  // of the wrong type are not converted: the string "true" reads as false, an array of files
  // counts as 0, and a null version is left out. The output order is fixed whatever the manifest's
  // order, and createdAt keeps its number, even 1.5.
  const Case cases[] = {
      {nullptr, R"({"status":"complete","encrypted":false,"files":0})"},
      {"not json", R"({"status":"complete","encrypted":false,"files":0})"},
      {R"({"encrypted":"true","files":[1,2],"version":null})", R"({"status":"complete","encrypted":false,"files":0})"},
      {R"({"notebook":"/n","version":"1.2.0","createdAt":7,"encrypted":true,"files":{"a.md":"x","b":"y"}})",
       R"({"status":"complete","encrypted":true,"files":2,"version":"1.2.0","createdAt":7,"notebook":"/n"})"},
      {R"({"createdAt":1.5,"notebook":null})", R"({"status":"complete","encrypted":false,"files":0,"createdAt":1.5})"},
  };
  int n = 0;
  for (const auto& [manifest, status] : cases) {
    const fs::path folder = dir / std::to_string(n++);
    fs::create_directories(folder);
    if (manifest) write_text(folder / "manifest.json", manifest);
    EXPECT_EQ(compact_json(complete_snapshot_status(folder)), status) << (manifest ? manifest : "none");
  }
}
