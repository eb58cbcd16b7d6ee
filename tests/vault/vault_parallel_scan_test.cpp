// The plaintext scan and the deletions after it run on several threads: what they
// hand back must still be what one thread walking the tree in order would give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "crypto/sha256.hpp"
#include "os/fs_listing.hpp"
#include "support/notebook_fixture.hpp"
#include "vault/archived_removal.hpp"
#include "vault/encrypted/plaintext_files.hpp"

using namespace vellumry;
using namespace vellumry::vault;
using namespace vellumry::test_support;
namespace fs = std::filesystem;

namespace {

// Enough files and folders for several batches of reads, each on several threads.
void write_tree(const fs::path& nb, int folders, int files_per_folder) {
  for (int f = 0; f < folders; ++f) {
    const fs::path folder = nb / ("F" + std::to_string(f)) / (f % 3 == 0 ? "Deep" : "");
    for (int i = 0; i < files_per_folder; ++i) {
      write_text(folder / ("n" + std::to_string(i) + ".md"), "note " + std::to_string(f) + "/" + std::to_string(i));
    }
    write_text(folder / "skip.png", "png");
  }
  write_text(nb / ".quorvale/notebook.json", "{}");
}

struct Listed {
  std::string stored;  // "\" between components
  file_ops::FileKind kind;
};

// Every entry under the folder as a one-thread depth-first walk meets it: a folder's
// entries in listing order, each sub-folder's entries right after the sub-folder.
void walk_in_order(const fs::path& folder, const std::string& prefix, std::vector<Listed>& out) {
  auto handle = fs_listing::open_folder(folder);
  ASSERT_TRUE(handle);
  auto entries = fs_listing::list_entries(*handle);
  ASSERT_TRUE(entries);
  for (const fs_listing::Entry& entry : *entries) {
    out.push_back({prefix + entry.name, entry.kind});
    if (entry.kind == file_ops::FileKind::folder) walk_in_order(folder / entry.name, prefix + entry.name + "\\", out);
  }
}

std::vector<Listed> walk_in_order(const fs::path& nb) {
  std::vector<Listed> out;
  walk_in_order(nb, "", out);
  return out;
}

// The entries as a set: a folder moved away and back may be listed at another place.
std::multiset<std::string> entry_set(const Json& entries) {
  std::multiset<std::string> set;
  for (const Json& entry : entries) set.insert(compact_json(entry));
  return set;
}

std::string slashed(std::string stored) {
  std::replace(stored.begin(), stored.end(), '\\', '/');
  return stored;
}

}  // namespace

TEST(ParallelScan, EntriesComeInWalkOrderAcrossBatches) {
  TempFolder dir(fast_temp_base());
  const fs::path nb = dir / "nb";
  write_tree(nb, 90, 60);  // 5,400 counted files in 90 folders

  std::vector<std::string> expected;
  for (const Listed& listed : walk_in_order(nb)) {
    const std::string name = fs::path(slashed(listed.stored)).filename().string();
    if (listed.kind == file_ops::FileKind::regular && is_notebook_file(name, slashed(listed.stored))) {
      expected.push_back(listed.stored);
    }
  }
  ASSERT_EQ(expected.size(), 90u * 60 + 1);

  auto scan = scan_plaintext_files(nb);
  ASSERT_TRUE(scan) << scan.error();
  std::vector<std::string> paths;
  for (const Json& entry : scan->entries) {
    paths.push_back(entry["path"]);
    ASSERT_EQ(entry["digest"], crypto::sha256_hex(read_text(nb / slashed(entry["path"])))) << entry["path"];
  }
  EXPECT_EQ(paths, expected);
}

// With several faults in the tree, the scan fails with the one a one-thread walk meets
// first; without it, with the next one.
TEST(ParallelScan, FailsWithTheFirstFaultInWalkOrder) {
  TempFolder dir(fast_temp_base());
  const fs::path nb = dir / "nb";
  write_tree(nb, 12, 120);
  write_text(dir / "outside.md", "outside");
  std::map<std::string, std::string> faults;  // stored path -> the scan's error
  auto add_fault = [&](const std::string& stored, const std::string& error) { faults[stored] = error; };

  add_fault("F1\\Bad:name.md", "Invalid notebook path.");
  write_text(nb / "F1/Bad:name.md", "colon");
  add_fault("F4\\Huge.md", "The notebook file \"F4\\Huge.md\" is too large to archive.");
  write_text(nb / "F4/Huge.md", "");
  fs::resize_file(nb / "F4/Huge.md", kMaxArchivedFileBytes + 1);  // sparse: nothing is written
  add_fault("F7\\Deep\\Odd\xFF.md", "No such file or directory (os error 2)");
  write_text(nb / "F7/Deep/Odd\xFF.md", "not utf-8");
  add_fault("F10\\link.md", kLinkedFiles);
  fs::create_symlink(dir / "outside.md", nb / "F10/link.md");

  while (!faults.empty()) {
    std::string first;
    for (const Listed& listed : walk_in_order(nb)) {
      if (faults.contains(listed.stored)) {
        first = listed.stored;
        break;
      }
    }
    ASSERT_FALSE(first.empty());
    auto scan = scan_plaintext_files(nb);
    ASSERT_FALSE(scan) << first;
    EXPECT_EQ(scan.error(), faults[first]) << first;
    fs::remove(nb / slashed(first));
    faults.erase(first);
  }
  EXPECT_TRUE(scan_plaintext_files(nb));
}

// A folder moved out of the notebook, a link put in its place, and back, while the
// notebook is scanned: the scan either fails with a clear sentence or holds exactly the
// notebook's files (without that folder's when it was listed while away).
TEST(ParallelScan, FolderSwappedForALinkMidScanIsNeverArchivedFromOutside) {
  TempFolder dir(fast_temp_base());
  const fs::path nb = dir / "nb";
  write_tree(nb, 4, 300);
  write_text(dir / "elsewhere/n0.md", "outside");
  auto expected = scan_plaintext_files(nb);
  ASSERT_TRUE(expected) << expected.error();
  Json without_f2 = Json::array();  // a listing of the notebook made while F2 was away
  for (const Json& entry : expected->entries) {
    if (!entry["path"].get<std::string>().starts_with("F2\\")) without_f2.push_back(entry);
  }

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // F2 leaves for a folder outside the notebook and a link to that folder takes its place.
    while (!stop) {
      fs::rename(nb / "F2", dir / "away");
      fs::create_symlink(dir / "elsewhere", nb / "F2");
      fs::remove(nb / "F2");
      fs::rename(dir / "away", nb / "F2");
    }
  });
  const std::set<std::string> allowed = {kLinkedFiles, kPointsOutside,
                                         "The notebook's folders changed while they were being read. Try again.",
                                         "No such file or directory (os error 2)"};
  int failed = 0;
  for (int round = 0; round < 60; ++round) {
    auto scan = scan_plaintext_files(nb);
    if (!scan) {
      ++failed;
      EXPECT_TRUE(allowed.contains(scan.error())) << scan.error();
      continue;
    }
    const auto got = entry_set(scan->entries);
    EXPECT_TRUE(got == entry_set(expected->entries) || got == entry_set(without_f2));
  }
  stop = true;
  swapper.join();
  RecordProperty("failed_scans", failed);
}

TEST(ParallelRemoval, DeletesOnlyUnchangedFilesNeverThroughALink) {
  TempFolder dir(fast_temp_base());
  const fs::path nb = dir / "nb";
  write_tree(nb, 6, 250);
  Vault vault = open_test_vault(nb);
  auto scan = scan_plaintext_files(vault.folder);
  ASSERT_TRUE(scan) << scan.error();

  write_text(nb / "F1/n7.md", "changed since the scan");
  fs::remove(nb / "F2/n3.md");
  write_text(nb / "F4/n9.md.new", "note 4/9");  // the same bytes, renamed over it: deleted
  fs::rename(nb / "F4/n9.md.new", nb / "F4/n9.md");
  // F5 is now a link to a copy outside the notebook: nothing is deleted through it.
  fs::rename(nb / "F5", dir / "F5-copy");
  fs::create_symlink(dir / "F5-copy", nb / "F5");

  auto left = remove_unchanged_files(vault.folder, scan->entries);
  ASSERT_TRUE(left) << left.error();
  EXPECT_EQ(*left, 1u + 250);
  EXPECT_EQ(read_text(nb / "F1/n7.md"), "changed since the scan");
  EXPECT_EQ(read_text(dir / "F5-copy/n0.md"), "note 5/0");
  for (const char* gone : {"F1/n8.md", "F2/n3.md", "F4/n9.md", "F0/Deep/n0.md", ".quorvale/notebook.json"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(nb / gone))) << gone;
  }
  auto rest = scan_plaintext_files(dir / "F5-copy");
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->entries.size(), 250u);
}

TEST(ParallelRemoval, PathOutsideTheNotebookFailsBeforeAnythingIsDeleted) {
  TempFolder dir(fast_temp_base());
  const fs::path nb = dir / "nb";
  write_tree(nb, 3, 400);
  Vault vault = open_test_vault(nb);
  auto scan = scan_plaintext_files(vault.folder);
  ASSERT_TRUE(scan) << scan.error();
  const std::size_t archived = scan->entries.size();
  Json entries = scan->entries;
  entries[900]["path"] = "..\\outside.md";

  auto left = remove_unchanged_files(vault.folder, entries);
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error(), "Invalid notebook path.");
  auto still = scan_plaintext_files(vault.folder);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->entries.size(), archived);
}
