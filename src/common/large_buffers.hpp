#pragma once
// Buffers of many megabytes (a sealed notebook, its encoded text, the file holding it).
// Their first touch costs one page fault per 4 KB, which on a virtual machine is most of
// the cost of filling them; backed by large pages, it is one fault per 2 MB.
#include <cstddef>

namespace vellumry {

// Asks the system to back the whole 2 MB pages inside [data, data + size) with large
// pages; call it before the buffer is first written. A hint: where the system has no
// such pages, or the buffer is small, nothing changes.
void advise_large_buffer(void* data, std::size_t size);

}  // namespace vellumry
