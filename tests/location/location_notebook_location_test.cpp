/*
 * Tests how the start finds the notebook's folder through a small JSON file and a list of
 * candidate folders. A usable stored root wins over the candidates; a missing or malformed file
 * leaves the choice to them. A file that is too large or not a regular file yields no folder but a
 * sentence for the user, until it is set aside. The reading tests go through stored_location, so
 * they exercise the same resolving step as a start.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "common/json.hpp"
#include "location/notebook_location.hpp"
#include "support/temp_folder.hpp"

using namespace vellumry;
using namespace vellumry::location;
using vellumry::test_support::read_text;
using vellumry::test_support::TempFolder;
using vellumry::test_support::write_text;
namespace fs = std::filesystem;

namespace {
std::string root_file(const std::string& root) { return R"({"root":)" + Json(root).dump() + "}"; }

// "/" and `count` characters, a "/" every hundredth: long, yet every name in it fits the disk.
std::string long_root(std::size_t count) {
  // The result is one character longer than count, so long_root(1023) has 1,024. With a slash at
  // every hundredth place no name exceeds 99 characters, well under the usual limit of 255 for one
  // name.
  std::string root = "/";
  for (std::size_t i = 1; i <= count; ++i) root += i % 100 == 0 ? '/' : 'a';
  return root;
}

// The folder the location file names, as the start reads it; nullopt when the start takes
// the default folder instead.
Result<std::optional<fs::path>> stored_location(const fs::path& file) {
  const fs::path fallback = file.parent_path() / "default folder";
  // The fallback is the one candidate, so getting it back means the file gave no usable root. An
  // unusable file is turned into an error, which keeps it apart from content that is merely
  // ignored.
  auto resolved = resolve_notebook_location(file, {fallback});
  if (!resolved) return fail(resolved.error());
  if (resolved->unusable) return fail(*resolved->unusable);
  if (resolved->folder == fallback) return std::optional<fs::path>();
  return std::optional(resolved->folder);
}
}  // namespace

TEST(NotebookLocation, ReadingTable) {
  TempFolder dir;
  const fs::path file = dir / "notebook-location.json";
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string at_limit = long_root(1023);
  // The limit counts UTF-16 units, not bytes: 1,022 characters plus an emoji of two units make
  // 1,024, though the emoji takes four bytes. One more letter is refused.
  std::string astral_over = long_root(1021) + emoji;  // 1,024 units
  struct Row {
    std::string content;
    std::optional<fs::path> stored;
  };
  // A version of 7 does not matter to reading. The root "/srv/a/../notes/." is normalised to
  // "/srv/notes/", whose trailing slash counts in the comparison of paths. A relative or empty
  // root, a root that is no text and broken JSON lead to the default folder without an error.
  const Row rows[] = {
      {root_file(at_limit), fs::path(at_limit)},
      {root_file(at_limit + "a"), std::nullopt},
      {root_file(astral_over), fs::path(astral_over)},
      {root_file(astral_over + "a"), std::nullopt},
      {R"({"root":"/srv/notes","version":7})", fs::path("/srv/notes")},
      {R"({"version":1,"root":"/srv/a/../notes/."})", fs::path("/srv/notes/")},
      {root_file("notes"), std::nullopt},
      {root_file(""), std::nullopt},
      {R"({"root":5})", std::nullopt},
      {"not json", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const Row& row : rows) {
    write_text(file, row.content);
    auto stored = stored_location(file);
    ASSERT_TRUE(stored) << row.content;
    EXPECT_EQ(*stored, row.stored) << row.content.substr(0, 60);
  }
  fs::remove(file);
  EXPECT_EQ(stored_location(file).value(), std::nullopt);
}

TEST(NotebookLocation, AnUnusableFileIsNamedAndSetAsideOnlyWhenTheUserSaysSo) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string says;
  };
  auto content = [](std::string text) { return [text](const fs::path& file) { write_text(file, text); }; };
  const std::string too_large =
      " is larger than a location file can be, so Vellumry cannot tell where your notebook is.";
  const std::string not_regular = " is not a regular file, so Vellumry cannot tell where your notebook is.";
  // 64 KB is 65,536 bytes, so 70,000 exceed it. The padded file would still parse, which shows
  // that size alone decides.
  const Case cases[] = {
      {"garbage past 64 KB", content(std::string(70000, '\x01')), too_large},
      {"a sound file padded past 64 KB", content(root_file("/srv/notes") + std::string(70000, ' ')), too_large},
      {"a folder", [](const fs::path& file) { fs::create_directories(file / "inside"); }, not_regular},
      {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, not_regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const fs::path file = dir / "notebook-location.json";
    c.make(file);
    const std::string says = "The stored notebook location \"" + file.string() + "\"" + c.says;
    EXPECT_EQ(stored_location(file).error(), says);

    // Resolving answers no folder and the sentence, and changes nothing.
    auto resolved = resolve_notebook_location(file, {dir / "default"});
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_FALSE(resolved->available);
    EXPECT_EQ(resolved->unusable, says);
    EXPECT_TRUE(fs::exists(fs::symlink_status(file)));

    // Set aside: kept under a new name, and the default folder decides from then on.
    auto aside = set_aside_notebook_location(file);
    ASSERT_TRUE(aside) << aside.error();
    EXPECT_TRUE(aside->filename().string().starts_with("notebook-location.json.unreadable-"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(*aside)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    // The default folder does not exist either, but a candidate need not exist to be available.
    auto again = resolve_notebook_location(file, {dir / "default"});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->folder, dir / "default");
    EXPECT_TRUE(again->available);
    EXPECT_FALSE(again->unusable);
  }
}

TEST(NotebookLocation, WritesFourLinesAndResets) {
  TempFolder dir;
  const fs::path file = dir / "data/notebook-location.json";
  // The folder x does not exist, so ".." is resolved on the text of the path alone. The quotes in
  // the name must come out escaped in the JSON.
  ASSERT_TRUE(write_notebook_location(file, dir / "x/../Notes \"1\""));
  EXPECT_EQ(read_text(file),
            "{\n  \"root\": " + Json((dir / "Notes \"1\"").string()).dump() + ",\n  \"version\": 1\n}");
  EXPECT_EQ(stored_location(file).value(), dir / "Notes \"1\"");
  EXPECT_FALSE(write_notebook_location(file, "/srv/\xFF"));
  ASSERT_TRUE(reset_notebook_location(file));
  EXPECT_FALSE(fs::exists(file));
  // Resetting is done when no file is left, so a missing file or even a missing folder is a
  // success.
  EXPECT_TRUE(reset_notebook_location(file));
  EXPECT_TRUE(reset_notebook_location(dir / "missing/notebook-location.json"));
}

TEST(NotebookLocation, ResolvingTable) {
  TempFolder dir;
  const fs::path file = dir / "notebook-location.json";
  const fs::path here = dir / "here", gone = dir / "gone", gone2 = dir / "gone2";
  fs::create_directory(here);
  struct Row {
    const char* name;
    std::optional<fs::path> stored;
    std::vector<fs::path> candidates;
    fs::path folder;
    bool available;
  };
  // A stored folder is never exchanged for a candidate: if it is missing, it is answered as
  // unavailable.
  const Row rows[] = {
      {"stored and there", here, {gone}, here, true},
      {"stored but missing, even with a candidate", gone, {here}, gone, false},
      {"first existing candidate", std::nullopt, {gone, here, gone2}, here, true},
      {"none exists: the last", std::nullopt, {gone, gone2}, gone2, true},
      {"one missing candidate", std::nullopt, {gone}, gone, true},
  };
  for (const Row& row : rows) {
    if (row.stored) {
      ASSERT_TRUE(write_notebook_location(file, *row.stored));
    } else {
      ASSERT_TRUE(reset_notebook_location(file));
    }
    auto resolved = resolve_notebook_location(file, row.candidates);
    ASSERT_TRUE(resolved) << row.name;
    EXPECT_EQ(resolved->folder, row.folder) << row.name;
    EXPECT_EQ(resolved->available, row.available) << row.name;
  }
  ASSERT_TRUE(reset_notebook_location(file));
  EXPECT_EQ(resolve_notebook_location(file, {}).error(), "No notebook folder is configured.");
}

TEST(NotebookLocation, FolderComparisons) {
  EXPECT_TRUE(same_folder("/srv/Notes", "/srv/Notes//"));
  EXPECT_TRUE(same_folder("/srv/Notes", "/srv/Notes/Sub/.."));
  EXPECT_FALSE(same_folder("/srv/Notes", "/srv/notes"));
  EXPECT_TRUE(folder_contains("/srv/Notes", "/srv/Notes/Sub"));
  // Containing is strict, so a folder does not contain itself, and it goes by whole names, so
  // Notes2 is not inside Notes.
  EXPECT_FALSE(folder_contains("/srv/Notes", "/srv/Notes"));
  EXPECT_FALSE(folder_contains("/srv/Notes", "/srv/Notes2"));
  EXPECT_TRUE(folder_contains("/", "/srv"));
  EXPECT_EQ(folder_key("/srv/Notes/"), "/srv/Notes");
}
