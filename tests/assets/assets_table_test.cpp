/*
 * Tests AssetTable in two ways: through the table generated from the fixture folder, and through
 * one-entry tables built by hand around a chosen brotli stream. The first compares lookups, types,
 * bytes and script hashes with the files on disk and known answers. The second shows that read
 * refuses a body that is damaged or does not match its recorded size.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>

#include "assets/asset_table.hpp"
#include "support/temp_folder.hpp"

namespace vellumry::assets {
// Generated at build time from tests/fixtures/assets.
const AssetTable& fixture_assets();
}  // namespace vellumry::assets

namespace {
namespace fs = std::filesystem;
using vellumry::assets::AssetTable;
using vellumry::assets::EmbeddedAsset;
using vellumry::assets::fixture_assets;
using vellumry::test_support::read_text;

const fs::path kAssetFixtures = VELLUMRY_ASSET_FIXTURES;

TEST(AssetTable, ServesEveryFixtureFileByteForByteWithItsType) {
  // Written out by hand, so the types are not checked against the generator's own rules.
  const std::map<std::string, std::string> expected_types = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/app-Fx7Q2kLm.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/style.css", "text/css; charset=utf-8"},
      {"/brand/vellumry-icon.svg", "image/svg+xml"},
      {"/favicon.svg", "image/svg+xml"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/notes/read me.md", "text/markdown; charset=utf-8"},
      {"/empty.txt", "text/plain; charset=utf-8"},
      {"/blob", "application/octet-stream"},
  };
  const AssetTable& table = fixture_assets();
  std::size_t files = 0;
  // Walks the disk and not the table, so a file the table lacks fails at find. The counts after
  // the loop catch the opposite case, an entry with no file behind it.
  for (const auto& entry : fs::recursive_directory_iterator(kAssetFixtures)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // generic_string gives forward slashes, which makes keys such as "/notes/read me.md".
    const std::string key = "/" + entry.path().lexically_relative(kAssetFixtures).generic_string();
    SCOPED_TRACE(key);
    const EmbeddedAsset* asset = table.find(key);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->key, key);
    // Stops here when a new fixture has no entry in the map, before at() would throw.
    ASSERT_TRUE(expected_types.contains(key)) << "a fixture file without an expected type";
    EXPECT_EQ(asset->mime_type, expected_types.at(key));
    const auto bytes = table.read(key);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, read_text(entry.path()));
  }
  EXPECT_EQ(table.size(), files);
  EXPECT_EQ(table.entries().size(), files);
}

TEST(AssetTable, FaviconAndProductMarkShareOneBody) {
  const AssetTable& table = fixture_assets();
  const EmbeddedAsset* favicon = table.find("/favicon.svg");
  const EmbeddedAsset* mark = table.find("/brand/vellumry-icon.svg");
  ASSERT_NE(favicon, nullptr);
  ASSERT_NE(mark, nullptr);
  // Shows one stored stream behind both keys; the reads below then confirm that both expand to the
  // same content.
  EXPECT_EQ(favicon->brotli, mark->brotli);
  EXPECT_EQ(table.read("/favicon.svg"), table.read("/brand/vellumry-icon.svg"));
}

TEST(AssetTable, ServesOnlyExactKeys) {
  const AssetTable& table = fixture_assets();
  // Near misses: no normalising of slashes or dots, no folding of case, no folder lookup. The last
  // key is the 11 characters of "/index.html" plus a null byte, which a lookup treating keys as C
  // strings would take for a match.
  const std::array<std::string_view, 13> misses = {
      "",
      "/",
      "index.html",
      "/index.html/",
      "/INDEX.HTML",
      "/Index.html",
      "/index.htm",
      "/index.html ",
      "//index.html",
      "/./index.html",
      "/assets",
      "/assets/",
      std::string_view("/index.html\0", 12),
  };
  for (const std::string_view key : misses) {
    SCOPED_TRACE(std::string(key));
    EXPECT_EQ(table.find(key), nullptr);
    const auto bytes = table.read(key);
    ASSERT_FALSE(bytes);
    EXPECT_NE(bytes.error().text().find("is not part of this program."), std::string::npos) << bytes.error();
  }
}

TEST(AssetTable, CarriesCspHashesOfTheScriptsInKeyOrder) {
  // Known answers: openssl dgst -sha256 -binary FILE | base64.
  const std::array<std::string_view, 2> expected = {
      "'sha256-6531R9cFJlO/rt8zlGKWB+zmeezzXpzmTrQDxcLgXx4='",  // /assets/app-Fx7Q2kLm.js
      "'sha256-JupM2+SFpOpz91dszbPhe/PMfRLe9SSW7ESIRctN8EQ='",  // /assets/worker.mjs
  };
  const auto hashes = fixture_assets().script_hashes();
  // Files that are not scripts must add no hash. The assertion also keeps the loop inside
  // `expected`.
  ASSERT_EQ(hashes.size(), expected.size());
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    // The opening quote and "sha256-" make 8 characters, the base64 of 32 bytes makes 44, and the
    // closing quote 1.
    EXPECT_EQ(hashes[i].size(), 53u);
    EXPECT_TRUE(hashes[i].starts_with("'sha256-") && hashes[i].ends_with("'")) << hashes[i];
    EXPECT_EQ(hashes[i], expected[i]);
  }
}

std::string brotli(std::string_view bytes) {
  // `size` goes in as the room available and comes back as the length written, which is why the
  // text is trimmed to it afterwards.
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

TEST(AssetTable, ReadChecksTheBodyAgainstItsRecordedSize) {
  std::string body;
  for (int i = 0; body.size() < 300'000; ++i) body += "line " + std::to_string(i * 7919 % 10007) + "\n";
  const std::string good = brotli(body);

  struct Case {
    const char* name;
    std::string stream;
    std::size_t recorded_size;
    const char* error;  // nullptr: the body reads back
  };
  // The size cases pair an intact stream with a record one byte off in either direction, so the
  // size check alone can refuse them. The later cases keep the right size and spoil the stream.
  const Case cases[] = {
      {"intact", good, body.size(), nullptr},
      {"larger than recorded", good, body.size() - 1, "larger than recorded"},
      {"smaller than recorded", good, body.size() + 1, "smaller than recorded"},
      {"cut short", good.substr(0, good.size() / 2), body.size(), "ends early"},
      {"bytes after the end", good + "x", body.size(), "data follows its end"},
      {"not brotli", std::string(64, '\xff'), body.size(), "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry points into the case's stream without copying it, so the case must outlive the
    // table.
    const EmbeddedAsset entry{"/big.txt", "text/plain; charset=utf-8",
                              reinterpret_cast<const unsigned char*>(c.stream.data()), c.stream.size(),
                              c.recorded_size};
    // With a single slot each key lands in slot 0, which names entry 0, so the lookup succeeds
    // whatever the seed and the test reaches the body.
    const std::uint32_t seeds[] = {1};
    const std::uint32_t slots[] = {0};
    const AssetTable table({&entry, 1}, seeds, slots, {});
    const auto bytes = table.read("/big.txt");
    if (c.error == nullptr) {
      ASSERT_TRUE(bytes) << bytes.error();
      EXPECT_EQ(*bytes, body);
    } else {
      ASSERT_FALSE(bytes);
      EXPECT_NE(bytes.error().text().find(c.error), std::string::npos) << bytes.error();
      // The message must also name the key, so that a reader can tell which file is affected.
      EXPECT_TRUE(bytes.error().text().starts_with("The page file \"/big.txt\"")) << bytes.error();
    }
  }
}

}  // namespace
