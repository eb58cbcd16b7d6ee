#pragma once
// Overwriting secrets in place before their memory is reused or released.
#include <cstddef>

namespace vellumry::crypto {

// Zeroes `size` bytes at `data` in a way the compiler cannot drop.
void wipe_memory(void* data, std::size_t size);

}  // namespace vellumry::crypto
