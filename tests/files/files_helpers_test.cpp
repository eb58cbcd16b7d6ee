/*
 * Checks the file helpers on real files in a temporary folder: atomic JSON writes, reads with a
 * size cap, digests, file lengths and path comparison. Failures inside a write are provoked by
 * fault injection in the file operations, the other refusals by real links, folders, FIFOs and
 * devices. Errors are compared by kind where callers branch on the reason, and by text where the
 * message itself matters. Each test builds its own folder, so they share no files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "crypto/sha256.hpp"
#include "files/atomic_write.hpp"
#include "files/bounded_read.hpp"
#include "files/file_digest.hpp"
#include "files/path_compare.hpp"
#include "os/file_ops.hpp"
#include "support/temp_folder.hpp"

using namespace vellumry;
using vellumry::test_support::has_temp_file;
using vellumry::test_support::read_text;
using vellumry::test_support::TempFolder;
using vellumry::test_support::write_text;
namespace fs = std::filesystem;

namespace {

// A JSON document of exactly `size` bytes: an object padded with trailing blanks.
std::string json_of_size(std::size_t size) {
  // `size` must be at least 7, the length of the object; a smaller one would cut the JSON short.
  std::string text = R"({"a":1})";
  text.resize(size, ' ');
  return text;
}
}  // namespace

TEST(AtomicWrite, WritesCompactOrderedJsonIntoNewFolders) {
  TempFolder dir;
  Json value = Json::object();
  value["zeta"] = 1;
  value["alpha"] = Json::array({true, nullptr, "é/\n"});
  value["mid"] = Json::object();
  // Neither a nor b exists yet; the write has to create both.
  const fs::path target = dir / "a/b/state.json";
  ASSERT_TRUE(write_file_atomic(target, value));
  EXPECT_EQ(read_text(target), R"({"zeta":1,"alpha":[true,null,"é/\n"],"mid":{}})");
  EXPECT_FALSE(has_temp_file(dir.path()));

  // The second write replaces a longer document, so leftovers of the old text would show here.
  ASSERT_TRUE(write_file_atomic(target, Json::array()));
  EXPECT_EQ(read_text(target), "[]");
}

TEST(AtomicWrite, ReplacedFileKeepsItsPermissions) {
  TempFolder dir;
  const fs::path target = dir / "private.json";
  write_text(target, "{}");
  // The rename puts a new file in place of the old one, so the mode has to be carried over to it;
  // otherwise a private file could become readable by others.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomic(target, Json::object({{"k", "v"}})));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A failure before the rename leaves the old target; one after it (the folder flush)
// is still reported, with the complete new document in place. Never a partial file,
// never a temporary file left behind.
TEST(AtomicWrite, AnyInjectedFailureLeavesWholeTargetAndNoTemporaryFile) {
  using file_ops::Op;
  for (Op op : {Op::create, Op::write, Op::flush, Op::rename}) {
    // Fails the first call of this kind, then the second, and so on, so the test needs no
    // knowledge of how many calls a write makes. It ends at the first `nth` that is never reached.
    for (unsigned nth = 1;; ++nth) {
      TempFolder dir;
      const fs::path fresh = dir / "new/state.json";
      const fs::path existing = dir / "old/state.json";
      write_text(existing, "old");
      // One fault spans both writes: low values of `nth` hit the write to the new folder, higher
      // ones the replacement of the existing file.
      file_ops::FaultInjection fault(op, nth, EIO);
      auto first = write_file_atomic(fresh, Json::object({{"v", 1}}));
      auto second = write_file_atomic(existing, Json::object({{"v", 2}}));
      // Not fired means that both writes together made fewer than `nth` calls of this kind, so
      // both must have succeeded and this operation is done.
      if (!fault.fired()) {
        ASSERT_TRUE(first && second);
        break;
      }
      SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(op) << " call " << nth);
      // The fault strikes once, so exactly one of the two writes fails and the other must be
      // unaffected by it.
      ASSERT_NE(first.has_value(), second.has_value());
      EXPECT_EQ(first ? second.error() : first.error(), "Input/output error (os error 5)");
      EXPECT_FALSE(has_temp_file(dir.path()));
      if (!first) {
        // There was no old file here, so the target is either missing or complete, the latter when
        // the flush after the rename failed.
        EXPECT_TRUE(!fs::exists(fresh) || read_text(fresh) == R"({"v":1})");
      } else {
        EXPECT_TRUE(read_text(existing) == "old" || read_text(existing) == R"({"v":2})");
      }
    }
  }
}

TEST(BoundedRead, CapIsExactAndOnlyOneJsonDocumentPasses) {
  TempFolder dir;
  struct Row {
    std::string name;
    std::string content;
    bool ok;
  };
  // The cap itself is allowed: 65536 bytes pass and 65537 do not. Blanks around the document are
  // fine, but a second token after it is refused even though the object before it is valid.
  const Row rows[] = {
      {"at-cap", json_of_size(65536), true},
      {"over-cap", json_of_size(65537), false},
      {"empty", "", false},
      {"trailing", R"({"a":1} x)", false},
      {"spaces", " \n[1] \n", true},
  };
  for (const Row& row : rows) {
    write_text(dir / row.name, row.content);
    auto value = read_json_bounded(dir / row.name, 65536);
    EXPECT_EQ(value.has_value(), row.ok) << row.name;
    if (!row.ok) {
      EXPECT_EQ(value.error().kind(), ErrorKind::invalid) << row.name;
    }
  }
}

TEST(BoundedRead, RefusesEverythingButARegularFileWithoutBlocking) {
  TempFolder dir;
  write_text(dir / "real.json", "{}");
  fs::create_symlink(dir / "real.json", dir / "link.json");
  fs::create_directory(dir / "folder");
  // Opening a FIFO for reading normally waits for a writer. There is none here, so a reader that
  // did not guard against this would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // /dev/zero never ends and reports no useful size, so it has to be refused by its type and not
  // by its length.
  for (const fs::path& path :
       {dir / "link.json", dir / "folder", dir / "fifo", dir / "missing", fs::path("/dev/zero")}) {
    auto value = read_json_bounded(path, 65536);
    ASSERT_FALSE(value) << path;
    EXPECT_EQ(value.error().kind(), ErrorKind::invalid) << path;
  }
  EXPECT_TRUE(read_json_bounded(dir / "real.json", 65536));
}

// With a cap of 16, the file of 16 bytes is read and the one of 17 is too large. The same link is
// read or refused depending only on `follow_link`, while a device stays refused even when links
// are followed. A path that goes through a file, at-cap/child, counts as not found.
TEST(BoundedRead, ARefusedFileSaysWhyByItsKind) {
  TempFolder dir;
  write_text(dir / "at-cap", std::string(16, 'x'));
  write_text(dir / "over-cap", std::string(17, 'x'));
  fs::create_symlink(dir / "at-cap", dir / "link");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Row {
    fs::path path;
    bool follow_link;
    std::optional<ErrorKind> kind;  // nullopt: read
  };
  const Row rows[] = {
      {dir / "at-cap", false, std::nullopt},           {dir / "link", true, std::nullopt},
      {dir / "link", false, ErrorKind::not_regular},   {dir / "over-cap", false, ErrorKind::too_large},
      {dir / "missing", false, ErrorKind::not_found},  {dir / "at-cap" / "child", false, ErrorKind::not_found},
      {dir / "folder", false, ErrorKind::not_regular}, {dir / "fifo", false, ErrorKind::not_regular},
      {"/dev/zero", true, ErrorKind::not_regular},
  };
  for (const Row& row : rows) {
    auto bytes = read_regular_file(row.path, 16, row.follow_link);
    if (!row.kind) {
      ASSERT_TRUE(bytes) << row.path << ": " << bytes.error();
      EXPECT_EQ(*bytes, std::string(16, 'x'));
      continue;
    }
    ASSERT_FALSE(bytes) << row.path;
    EXPECT_EQ(bytes.error().kind(), *row.kind) << row.path;
    EXPECT_FALSE(bytes.error().text().empty()) << row.path;
  }
  EXPECT_EQ(read_regular_file(dir / "missing", 16, false).error(), "No such file or directory (os error 2)");
}

TEST(FileDigest, EmptyFileAndMoreThanOnePiece) {
  TempFolder dir;
  write_text(dir / "empty", "");
  auto empty = file_sha256_hex(dir / "empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->hex, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(empty->bytes, 0u);

  // One byte more than 64 KiB, so the content does not fit in a single piece of that size, and the
  // byte count must be the sum over the pieces.
  std::string big(65537, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  write_text(dir / "big", big);
  // The digest follows links, unlike regular_file_len below, so both names must give the same
  // result.
  fs::create_symlink(dir / "big", dir / "big-link");
  for (const char* name : {"big", "big-link"}) {
    auto digest = file_sha256_hex(dir / name);
    ASSERT_TRUE(digest) << name;
    EXPECT_EQ(digest->hex, crypto::sha256_hex(big));
    EXPECT_EQ(digest->bytes, 65537u);
  }
  // Known vector, so the one-shot digest is checked too.
  EXPECT_EQ(crypto::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(file_sha256_hex(dir / "fifo").error(), "Only regular files can be read.");
  EXPECT_EQ(file_sha256_hex(dir / "missing").error(), "No such file or directory (os error 2)");
}

// The link points to a readable file of 5 bytes and is still refused: the length is that of the
// path itself, never of a link's target.
TEST(RegularFileLen, RefusesLinksAndFolders) {
  TempFolder dir;
  write_text(dir / "file", "12345");
  fs::create_symlink(dir / "file", dir / "link");
  fs::create_directory(dir / "folder");
  EXPECT_EQ(regular_file_len(dir / "file"), 5u);
  EXPECT_EQ(regular_file_len(dir / "link").error().kind(), ErrorKind::not_regular);
  EXPECT_EQ(regular_file_len(dir / "folder").error().kind(), ErrorKind::not_regular);
  EXPECT_EQ(regular_file_len(dir / "missing").error(), "No such file or directory (os error 2)");
}

TEST(PathCompare, SamePathAndOverlap) {
  const fs::path cwd = fs::current_path();
  struct Row {
    fs::path a, b;
    bool same;
  };
  // The comparison works on the path text, made absolute with the current folder, so the files
  // need not exist. A trailing slash makes a different path here, and an empty path equals
  // nothing, not even another empty one.
  const Row same_rows[] = {
      {"/srv/notes/a.json", "/srv/notes/./x/../a.json", true},
      {"/srv/Notes", "/srv/notes", false},  // Linux names are case-sensitive
      {"/srv/notes", "/srv/notes/", false},
      {"", "", false},
      {"rel/a", cwd / "rel/a", true},
  };
  for (const Row& row : same_rows) EXPECT_EQ(same_path(row.a, row.b), row.same) << row.a << " " << row.b;

  // `same` stands for "overlap" in these rows. Whole path components count, so /srv/notes2 is not
  // inside /srv/notes although the text begins alike, and a trailing slash makes no difference.
  const Row overlap_rows[] = {
      {"/srv/notes", "/srv/notes//", true}, {"/srv/notes", "/srv/notes/sub", true},
      {"/srv/notes2", "/srv/notes", false}, {"/", "/srv", true},
      {"/srv/Notes", "/srv/notes", false},
  };
  for (const Row& row : overlap_rows) {
    EXPECT_EQ(paths_overlap(row.a, row.b), row.same) << row.a << " " << row.b;
    // Overlap must not depend on the order of the arguments.
    EXPECT_EQ(paths_overlap(row.b, row.a), row.same) << row.b << " " << row.a;
  }
}

TEST(PathCompare, CanonicalFolderResolvesLinksAndFallsBack) {
  TempFolder dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "alias");
  // The temporary folder may itself lie behind a link, so the expected path is resolved as well.
  const fs::path real = fs::canonical(dir / "real");
  EXPECT_EQ(canonical_folder(dir / "alias"), real);
  // missing does not exist, so the rest is resolved by text alone. Normalising "missing/x/.."
  // leaves "missing/", hence the trailing slash in the expected path.
  EXPECT_EQ(canonical_folder(dir / "alias/../missing/x/.."), fs::path(dir / "missing/").lexically_normal());
  EXPECT_EQ(canonical_folder(""), fs::path(""));
}

TEST(AtomicWrite, TempNamesAreRecognised) {
  // A temporary name ends in a dot, a UUID of 36 characters and ".tmp", in either letter case; the
  // part before that dot may be empty.
  const std::string uuid = "0A1B2C3D-4E5F-4a6b-8c7d-9e0f1a2b3c4d";
  EXPECT_TRUE(is_atomic_temp_name("notebook.json." + uuid + ".TMP"));
  EXPECT_TRUE(is_atomic_temp_name("." + uuid + ".tmp"));
  EXPECT_FALSE(is_atomic_temp_name(uuid + ".tmp"));  // 40 characters, no dot
  // The first has a dash moved by one place, the second a final g, which is no hexadecimal digit;
  // both have the right length.
  EXPECT_FALSE(is_atomic_temp_name("a." + std::string("0A1B2C3D4-E5F-4a6b-8c7d-9e0f1a2b3c4d") + ".tmp"));
  EXPECT_FALSE(is_atomic_temp_name("a." + std::string("0A1B2C3D-4E5F-4a6b-8c7d-9e0f1a2b3c4g") + ".tmp"));
}
