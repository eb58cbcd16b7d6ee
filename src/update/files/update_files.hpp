#pragma once
// The update's own files read with the update's sentences: the bounded readers below
// know nothing of updates, so the words for what they refuse are chosen here.
#include <cstdint>
#include <filesystem>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry::update {

// A JSON document of at most `cap` bytes; "Invalid update state." for a file that is
// missing, special, oversized or not one JSON document, the OS error text when reading
// a regular file failed.
Result<Json> read_update_json(const std::filesystem::path& path, std::uint64_t cap);

// The size of a regular file; "Updates require a regular executable file." for a folder,
// a link or another special file.
Result<std::uint64_t> update_file_len(const std::filesystem::path& path);

}  // namespace vellumry::update
