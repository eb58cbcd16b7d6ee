#pragma once
// Sizes in the sentences the user reads.
#include <cstdint>
#include <string>

namespace vellumry {

// "12.4 MB" (decimal megabytes); rounded up where a room asked for must never be understated.
std::string megabytes_text(std::uint64_t bytes, bool round_up);

}  // namespace vellumry
