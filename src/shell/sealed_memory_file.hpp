#pragma once
// Texts carried between the program and its web processes as memory files (memfd) sealed
// against any change: the receiver reads exactly what the sender wrote, whatever the sender
// does after.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vellumry::shell {

// A new sealed memory file holding `text`; the caller owns the descriptor.
Result<int> sealed_memory_file(std::string_view text);

// The whole text of a sealed memory file, or nullopt when it is longer than `cap`. Any other
// descriptor (a file on disk, a pipe, a memory file still open to change) is refused. Leaves
// `fd` open.
Result<std::optional<std::string>> read_sealed_memory_file(int fd, std::uint64_t cap);

}  // namespace vellumry::shell
