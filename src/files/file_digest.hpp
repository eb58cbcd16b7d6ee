#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace vellumry {

struct FileDigest {
  std::string hex;  // SHA-256, 64 lower-case hexadecimal characters
  std::uint64_t bytes = 0;
};

// Digests a file read in pieces of 64 KiB (a link is followed). Only a regular file is
// read: a FIFO or device would never end or block.
Result<FileDigest> file_sha256_hex(const std::filesystem::path& path);

}  // namespace vellumry
