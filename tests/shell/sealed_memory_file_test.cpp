// Texts handed between the program and its web processes: only a sealed memory file is read,
// exactly as written, and never past the cap.
#include "shell/sealed_memory_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "support/temp_folder.hpp"

using namespace vellumry;
using namespace vellumry::shell;

namespace {

// Closes the descriptor at the end of the test.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

TEST(SealedMemoryFile, ReadsBackExactlyWhatWasWrittenUpToTheCap) {
  const std::string text = "1{\"notes\":[\"\xc3\xa9\\u0000\"]}" + std::string(3 << 20, 'x');
  auto made = sealed_memory_file(text);
  ASSERT_TRUE(made) << made.error().text();
  Descriptor file{*made};

  auto read = read_sealed_memory_file(file.fd, text.size());
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, text);
  // The sender can no longer change it.
  EXPECT_LT(write(file.fd, "y", 1), 0);
  EXPECT_LT(ftruncate(file.fd, 1), 0);
  // One byte over the cap: nothing is read.
  auto over = read_sealed_memory_file(file.fd, text.size() - 1);
  ASSERT_TRUE(over);
  EXPECT_FALSE(*over);

  // Nothing, and the short texts of small calls (past the string's inline room).
  for (const std::string small : {"", "{\"data\":[1]}", "{\"data\":{\"notes\":[]}}"}) {
    auto made_small = sealed_memory_file(small);
    ASSERT_TRUE(made_small);
    Descriptor small_file{*made_small};
    auto read_small = read_sealed_memory_file(small_file.fd, 100);
    ASSERT_TRUE(read_small && *read_small) << small;
    EXPECT_EQ(**read_small, small);
  }
}

TEST(SealedMemoryFile, RefusesAnyOtherDescriptor) {
  test_support::TempFolder dir;
  Descriptor on_disk{open((dir / "note.md").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600)};
  ASSERT_GE(on_disk.fd, 0);
  ASSERT_EQ(write(on_disk.fd, "text", 4), 4);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  Descriptor pipe_in{ends[0]}, pipe_out{ends[1]};

  // A memory file its sender may still write to.
  Descriptor open_memory{memfd_create("open", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
  ASSERT_EQ(write(open_memory.fd, "text", 4), 4);
  Descriptor grow_only{memfd_create("grow", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
  ASSERT_EQ(fcntl(grow_only.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_WRITE), 0);

  for (int fd : {on_disk.fd, pipe_in.fd, open_memory.fd, grow_only.fd}) {
    auto read = read_sealed_memory_file(fd, 100);
    ASSERT_FALSE(read) << fd;
    EXPECT_EQ(read.error().text(), "The call did not come as a sealed memory file.");
  }
}
