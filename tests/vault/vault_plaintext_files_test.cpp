/*
 * Checks how a notebook's readable files are found: which names count, what a scan of the folder
 * returns and when it refuses. The name rule is tested alone on made-up names; the scan tests
 * build real trees in a temporary folder and compare the result with the bytes on disk. Stored
 * paths use "\" between components, so they are turned back to "/" before a file is read. The last
 * test asks a separate question, whether a folder holds an encrypted notebook, which empty files
 * are enough to answer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "crypto/base64.hpp"
#include "crypto/sha256.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/encrypted/plaintext_files.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

// Lower-case hex and dashes, 36 characters in all; the name cases below cut, lengthen or alter it
// to land just outside the rule.
const std::string kStrayUuid = "0f0e0d0c-0000-4000-8000-00000000abcd";

// Sorted, because a directory listing comes in no promised order and the expected lists are
// written in byte order.
std::vector<std::string> paths_of(const PlaintextScan& scan) {
  std::vector<std::string> paths;
  for (const Json& entry : scan.entries) paths.push_back(entry["path"]);
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

TEST(PlaintextFiles, WhichFilesCount) {
  // For Markdown names the path plays no part, so several rows pass just "x"; notebook.json counts
  // only directly in ".quorvale", spelled in that case.
  struct Case {
    std::string name;
    std::string relative;
    bool counts;
  };
  const std::string hex36 = "0F0E0D0C-0000-4000-8000-00000000ABCD";
  // The middle part of a temporary name needs exactly 36 hex digits or dashes: substr(1) leaves
  // 35, the added "a" makes 37, and the "g" row has 36 but one is not hex. Thirty-six dashes pass,
  // so the grouping is not checked. ".TMP" is accepted after a Markdown name but not after
  // notebook.json, although upper-case hex is fine in both.
  const Case cases[] = {
      {"Plan.md", "Work/Plan.md", true},
      {"Plan.MD", "Plan.MD", true},
      {".md", ".md", true},
      {"Plan.md.tmp", "Plan.md.tmp", false},
      {"Plan.md." + kStrayUuid + ".tmp", "Plan.md." + kStrayUuid + ".tmp", true},
      {"Plan.MD." + hex36 + ".TMP", "x", true},
      {".md." + std::string(36, '-') + ".tmp", "x", true},
      {"Plan.md." + kStrayUuid.substr(1) + ".tmp", "x", false},
      {"Plan.md.a" + kStrayUuid + ".tmp", "x", false},
      {"Plan.md." + kStrayUuid.substr(0, 35) + "g.tmp", "x", false},
      {"notebook.json", ".quorvale/notebook.json", true},
      {"notebook.json", "Work/notebook.json", false},
      {"notebook.json", ".Quorvale/notebook.json", false},
      {"notebook.json." + hex36 + ".tmp", ".quorvale/notebook.json." + hex36 + ".tmp", true},
      {"notebook.json." + kStrayUuid + ".TMP", ".quorvale/notebook.json." + kStrayUuid + ".TMP", false},
      {"notebook.encrypted.json", ".quorvale/notebook.encrypted.json", false},
      {"protected.json", ".quorvale/protected.json", false},
      {"photo.png", "Work/photo.png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_notebook_file(c.name, c.relative), c.counts) << c.name << " " << c.relative;
}

TEST(PlaintextFiles, ScanReadsEveryNotebookFileAndListsFoldersInnerFirst) {
  TempFolder dir;
  const fs::path nb = dir / "nb";
  write_text(nb / "Notes/Plan--1a2b3c4d.md", "milk\n");
  write_text(nb / "Work/2024/Deep.md", "deep");
  write_text(nb / "Work/2024/photo.png", "png");
  write_text(nb / ".quorvale/notebook.json", "{}");
  write_text(nb / (".quorvale/notebook.json." + kStrayUuid + ".tmp"), "{");
  write_text(nb / ".quorvale/trash/Old.md", "old");
  write_text(nb / ".quorvale/recovered/Plan.md", "before");
  write_text(nb / ".quorvale/notebook.encrypted.json", "{}");
  fs::create_directories(nb / "Empty");
  ASSERT_EQ(::mkfifo((nb / "Notes/pipe.md").c_str(), 0600), 0);  // never opened: the scan must not hang
  Vault vault = open_test_vault(nb);

  auto scan = scan_plaintext_files(vault.folder);
  ASSERT_TRUE(scan) << scan.error();
  // Six of the nine files: the picture, the pipe and the encrypted notebook are left out, while
  // old text in the trash and recovered folders counts.
  EXPECT_EQ(paths_of(*scan),
            (std::vector<std::string>{".quorvale\\notebook.json", ".quorvale\\notebook.json." + kStrayUuid + ".tmp",
                                      ".quorvale\\recovered\\Plan.md", ".quorvale\\trash\\Old.md",
                                      "Notes\\Plan--1a2b3c4d.md", "Work\\2024\\Deep.md"}));
  for (const Json& entry : scan->entries) {
    // Keys sorted by name would put "bytes" first, so this pins the written order of the keys.
    ASSERT_EQ(compact_json(Json::array({entry.begin().key(), std::next(entry.begin()).key()})), R"(["path","digest"])");
    std::string relative = entry["path"];
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::string bytes = read_text(nb / relative);
    EXPECT_EQ(entry["digest"], crypto::sha256_hex(bytes));
    EXPECT_EQ(entry["bytes"], crypto::base64_encode(bytes));
  }
  // Every sub-folder, each after everything inside it; the notebook folder itself is not listed.
  auto position = [&](const fs::path& p) {
    // A folder that is not listed gets the list's size, 7 here, which is why a position below 7
    // proves that "Empty" is present.
    return std::find(scan->folders.begin(), scan->folders.end(), p) - scan->folders.begin();
  };
  // Notes, Work, Work/2024, Empty, .quorvale and its trash and recovered folders.
  EXPECT_EQ(scan->folders.size(), 7u);
  EXPECT_LT(position(nb / "Work/2024"), position(nb / "Work"));
  EXPECT_LT(position(nb / ".quorvale/trash"), position(nb / ".quorvale"));
  EXPECT_LT(position(nb / "Empty"), 7);
}

// A folder that does not exist is a successful scan with nothing in it, not an error.
TEST(PlaintextFiles, MissingFolderScansEmpty) {
  TempFolder dir;
  auto scan = scan_plaintext_files(dir / "missing");
  ASSERT_TRUE(scan);
  EXPECT_TRUE(scan->entries.empty());
  EXPECT_TRUE(scan->folders.empty());
}

// The names include a picture, which would not count as a notebook file, and a link whose target
// does not exist: the link itself is the reason to refuse.
TEST(PlaintextFiles, AnyLinkUnderTheNotebookRefusesTheScan) {
  TempFolder dir;
  write_text(dir / "outside/secret.md", "secret");
  const char* links[] = {"images/pic.png", "Notes/link.md", ".quorvale/trash/dir", "dangling"};
  for (const char* where : links) {
    const fs::path nb = dir / ("nb-" + std::to_string(&where - links));
    write_text(nb / "Notes/Plan.md", "plan");
    fs::create_directories((nb / where).parent_path());
    fs::create_symlink(std::string(where) == "dangling" ? dir / "nowhere" : dir / "outside", nb / where);
    auto scan = scan_plaintext_files(nb);
    ASSERT_FALSE(scan) << where;
    EXPECT_EQ(scan.error(), kLinkedFiles) << where;
  }
}

// Only links below the notebook folder are refused; the folder itself may be reached through one,
// and paths stay relative to it.
TEST(PlaintextFiles, NotebookReachedThroughALinkIsScannedNormally) {
  TempFolder dir;
  write_text(dir / "real/Notes/Plan.md", "plan");
  fs::create_symlink(dir / "real", dir / "via-link");
  auto scan = scan_plaintext_files(dir / "via-link");
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_EQ(paths_of(*scan), std::vector<std::string>{"Notes\\Plan.md"});
}

// The byte FF never occurs in UTF-8. One such name fails the whole scan instead of being skipped,
// so a note cannot be left out silently.
TEST(PlaintextFiles, NameThatIsNotUtf8FailsWithNotFound) {
  TempFolder dir;
  write_text(dir / "nb" / "Plan\xFF.md", "plan");
  auto scan = scan_plaintext_files(dir / "nb");
  ASSERT_FALSE(scan);
  EXPECT_EQ(scan.error(), "No such file or directory (os error 2)");
}

TEST(PlaintextFiles, EncryptedNotebookIsTheFileOrTheMarker) {
  TempFolder dir;
  EXPECT_EQ(is_notebook_encrypted_at(dir / "nb"), false);
  write_text(dir / "nb/.quorvale/notebook.json", "{}");
  EXPECT_EQ(is_notebook_encrypted_at(dir / "nb"), false);
  // The marker decides even with a plain notebook.json beside it.
  write_text(encrypted_marker_path(dir / "nb"), "");
  EXPECT_EQ(is_notebook_encrypted_at(dir / "nb"), true);
  EXPECT_EQ(encrypted_marker_path(dir / "nb"), dir / "nb/.quorvale/protected.json");
  // No marker here: the encrypted file alone is enough.
  write_text(dir / "other/.quorvale/notebook.encrypted.json", "");
  EXPECT_EQ(is_notebook_encrypted_at(dir / "other"), true);
}
