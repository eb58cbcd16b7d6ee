/*
 * Tests the generator that turns a folder of page files into C++ source, together with its helpers
 * for media types, the key index and the depfile. The fixture folder serves as the valid input,
 * and trees that must be refused are built in a TempFolder. Refusals are matched by a phrase of
 * their message, so the paths in it do not matter.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "assets/asset_index.hpp"
#include "embed.hpp"

namespace {
namespace fs = std::filesystem;
using namespace vellumry;

const fs::path kFixtures = VELLUMRY_ASSET_FIXTURES;

// A uniquely named folder that lives as long as the object and is removed with its contents.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the final name over the six X characters, so it needs a writable buffer and
    // not a literal.
    std::string pattern = (fs::temp_directory_path() / "vellumry-assets-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // With an error code, remove_all reports a failed removal there instead of throwing a
    // filesystem error out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the generator reads it. Binary mode keeps the bytes as given.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(EmbedAssets, SameFilesGiveTheSameSourceWhereverTheFolderIs) {
  const auto first = embed::generate_table_source(kFixtures, {});
  ASSERT_TRUE(first) << first.error();

  TempFolder temp;
  const fs::path copy = temp.path() / "elsewhere";
  fs::copy(kFixtures, copy, fs::copy_options::recursive);
  // The original, a copy under another path, and that copy spelled with a trailing slash, which
  // must not shift the keys.
  for (const auto& folder : {kFixtures, copy, fs::path(copy.string() + "/")}) {
    SCOPED_TRACE(folder.string());
    const auto again = embed::generate_table_source(folder, {});
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->source == first->source);
  }
  // Equal output alone would not name the cause if the path leaked in, so it is searched for
  // directly.
  EXPECT_EQ(first->source.find(kFixtures.string()), std::string::npos) << "the source names the build machine's path";
}

TEST(EmbedAssets, NamesTheFunctionItIsAskedFor) {
  const auto table = embed::generate_table_source(kFixtures, {.function_name = "fixture_assets"});
  ASSERT_TRUE(table) << table.error();
  EXPECT_NE(table->source.find("const AssetTable& fixture_assets() {"), std::string::npos);
  // The other name used in these tests must not linger anywhere in the source.
  EXPECT_EQ(table->source.find("embedded_assets"), std::string::npos);
}

TEST(EmbedAssets, RefusesFoldersItCannotEmbedFaithfully) {
  // One refusal. The defaults for name and quality are acceptable values, so a case overrides just
  // what it means to break.
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> setup;  // answers the folder to embed
    const char* error;
    std::string function_name = "embedded_assets";
    int quality = 11;
  };
  const std::vector<Case> cases = {
      {"missing folder", [](const fs::path& t) { return t / "absent"; }, "does not exist or is not a folder"},
      {"a file, not a folder",
       [](const fs::path& t) {
         write(t / "file.txt", "x");
         return t / "file.txt";
       },
       "does not exist or is not a folder"},
      {"only empty folders",
       [](const fs::path& t) {
         // Folders alone do not count as content, however deep they go.
         fs::create_directories(t / "dist/assets");
         return t / "dist";
       },
       "holds no files"},
      {"link to a file",
       [](const fs::path& t) {
         // With a real page in the folder, the link is the one thing left to refuse; its target
         // exists, so it is not refused for dangling.
         write(t / "dist/index.html", "<p>");
         write(t / "outside.js", "1");
         fs::create_symlink(t / "outside.js", t / "dist/app.js");
         return t / "dist";
       },
       "is a symbolic link"},
      {"link to a folder",
       [](const fs::path& t) {
         write(t / "dist/index.html", "<p>");
         write(t / "outside/app.js", "1");
         fs::create_directory_symlink(t / "outside", t / "dist/assets");
         return t / "dist";
       },
       "is a symbolic link"},
      {"a named pipe",
       [](const fs::path& t) {
         // Opening a pipe for reading waits for a writer, so a generator that tried to read the
         // one made below would hang instead of failing.
         write(t / "dist/index.html", "<p>");
         ::mkfifo((t / "dist/pipe").c_str(), 0600);
         return t / "dist";
       },
       "is neither a file nor a folder"},
      {"a function name that is no identifier", [](const fs::path&) { return kFixtures; },
       "is not a valid C++ function name", "9 assets"},
      {"a quality above brotli's highest", [](const fs::path&) { return kFixtures; }, "is not between 0 and 11",
       "embedded_assets", 12},
      {"a negative quality", [](const fs::path&) { return kFixtures; }, "is not between 0 and 11", "embedded_assets",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case keeps one case's files out of the next, and it outlives the
    // call that reads it.
    TempFolder temp;
    const auto table =
        embed::generate_table_source(c.setup(temp.path()), {.function_name = c.function_name, .quality = c.quality});
    ASSERT_FALSE(table);
    EXPECT_NE(table.error().text().find(c.error), std::string::npos) << table.error();
    EXPECT_TRUE(table.error().text().ends_with(".")) << table.error();
  }
}

TEST(EmbedAssets, ChoosesTheTypeByExtensionInAnyCase) {
  // Just the last extension of the last path part counts: "/archive.tar.gz" is judged by ".gz",
  // "/.html" is a dot file without an extension, and the dot in "/dir.html/file" belongs to a
  // folder.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/a/b.JS", "text/javascript; charset=utf-8"},
      {"/w.mjs", "text/javascript; charset=utf-8"},
      {"/s.css", "text/css; charset=utf-8"},
      {"/i.svg", "image/svg+xml"},
      {"/f.ico", "image/x-icon"},
      {"/p.PNG", "image/png"},
      {"/d.json", "application/json"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/NOTICES.txt", "text/plain; charset=utf-8"},
      {"/README.md", "text/markdown; charset=utf-8"},
      {"/font.ttf", "font/ttf"},
      {"/font.woff2", "font/woff2"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/LICENSE", "application/octet-stream"},
      {"/.html", "application/octet-stream"},
      {"/dir.html/file", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(embed::mime_type_for(name), type) << name;
}

TEST(EmbedAssets, IndexSendsEveryKeyToASlotOfItsOwn) {
  // From the smallest possible index to one far larger than the fixtures need.
  for (const std::size_t count : {1u, 2u, 3u, 29u, 5000u}) {
    SCOPED_TRACE(count);
    std::vector<std::string> keys;
    // The factor spreads the numbers and keeps the keys distinct: 0 gives "/assets/chunk-0.js", 1
    // gives "/assets/chunk-2654435761.js".
    for (std::size_t i = 0; i < count; ++i) keys.push_back("/assets/chunk-" + std::to_string(i * 2654435761u) + ".js");
    const auto index = embed::build_key_index(keys);
    ASSERT_TRUE(index) << index.error();
    std::set<std::size_t> used;
    for (std::size_t i = 0; i < count; ++i) {
      // The slot is computed with the assets library's own key_slot, so this also proves that the
      // generator and the lookup agree. The slot must hold the key's position in `keys`; two keys
      // sharing one slot could not both pass.
      const std::size_t slot = assets::key_slot(keys[i], index->bucket_seeds, index->slots.size());
      ASSERT_EQ(index->slots[slot], i) << keys[i];
      used.insert(slot);
    }
    EXPECT_EQ(used.size(), count);
  }
}

TEST(EmbedAssets, IndexRefusesNoKeysAndRepeatedKeys) {
  EXPECT_FALSE(embed::build_key_index({}));
  // The repeated key is not adjacent to its twin, so comparing neighbours in the given order would
  // miss it.
  const std::vector<std::string> twice = {"/a", "/b", "/a"};
  const auto index = embed::build_key_index(twice);
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error(), "The asset key /a appears twice.");
}

TEST(EmbedAssets, DepfileEscapesSpacesAndListsEveryInput) {
  const std::vector<fs::path> inputs = {"/src/dist", "/src/dist/notes/read me.md"};
  // A bare space separates names in a depfile, so the one in "read me.md" must be escaped or it
  // would read as two inputs.
  EXPECT_EQ(embed::depfile_text("/build/out.cpp", inputs),
            "/build/out.cpp: \\\n  /src/dist \\\n  /src/dist/notes/read\\ me.md\n");
}

}  // namespace
