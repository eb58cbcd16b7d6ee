#include "platform/free_memory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

TEST(FreeMemory, ReturnsWhatAWorkerThreadFreedToTheSystem) {
  constexpr std::size_t kPiece = std::size_t{64} * 1024;  // below the size the allocator maps on its own
  constexpr std::size_t kPieces = 1024;                   // 64 MB in all
  // A worker allocates in an arena of its own, as the command workers do, and frees the
  // large pieces; a small piece allocated after each stays, so that the freed memory lies
  // between live pieces, where the allocator keeps it (as a notebook's load leaves it).
  std::vector<std::unique_ptr<char[]>> kept;
  std::thread([&kept] {
    std::vector<std::unique_ptr<char[]>> pieces;
    for (std::size_t i = 0; i < kPieces; ++i) {
      pieces.emplace_back(new char[kPiece]);
      for (std::size_t at = 0; at < kPiece; at += 4096) pieces.back()[at] = 1;
      kept.emplace_back(new char[256]);
    }
  }).join();
  const std::size_t before = resident_bytes();
  vellumry::platform::return_free_memory();
  EXPECT_LT(resident_bytes() + std::size_t{32} * 1024 * 1024, before);
}
