#pragma once
// Reading small documents only when they are regular files within a byte cap, so that
// a FIFO, a device or a huge file named like one never hangs or exhausts the program.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry {

enum class ReadFailure { missing, link, not_regular, too_large, os };

struct ReadError {
  ReadFailure kind = ReadFailure::os;
  std::string text;  // the OS error text for missing and os; empty otherwise
};

// The whole file when it is a regular file of at most `cap` bytes. `follow_link`:
// whether a link at the end of the path is followed (else it is refused as `link`).
std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path, std::uint64_t cap,
                                                        bool follow_link);

// Parses a JSON document of at most `cap` bytes; a link, a folder, a FIFO, a device, a
// missing, oversized or empty file and text that is not one JSON document all answer
// "Invalid update state."; a failed read answers its OS error text.
Result<Json> read_json_bounded(const std::filesystem::path& path, std::uint64_t cap);

// The size of a regular file; a folder, link or other special file answers
// "Updates require a regular executable file.".
Result<std::uint64_t> regular_file_len(const std::filesystem::path& path);

}  // namespace vellumry
