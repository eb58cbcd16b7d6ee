#pragma once
// Reading small documents only when they are regular files within a byte cap, so that
// a FIFO, a device or a huge file named like one never hangs or exhausts the program.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry {

// The whole file when it is a regular file of at most `cap` bytes. `follow_link`:
// whether a link at the end of the path is followed (else it is refused as not_regular).
// Fails with kind not_found (and the OS error text), not_regular, too_large, or general
// with the OS error text of a failed open or read.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t cap, bool follow_link);

// Parses a JSON document of at most `cap` bytes; a link, a folder, a FIFO, a device, a
// missing, oversized or empty file and text that is not one JSON document all fail with
// kind invalid; a failed read of a regular file answers its OS error text.
Result<Json> read_json_bounded(const std::filesystem::path& path, std::uint64_t cap);

// The size of a regular file; a folder, link or other special file fails with kind
// not_regular.
Result<std::uint64_t> regular_file_len(const std::filesystem::path& path);

}  // namespace vellumry
