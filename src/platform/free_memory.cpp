#include "platform/free_memory.hpp"

// Any C library header says which C library this is; malloc_trim is glibc's.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellumry::platform {

void return_free_memory() {
#if defined(__GLIBC__)
  // Answers whether anything was returned, which changes nothing for the caller.
  (void)::malloc_trim(0);
#else
#error "Free memory is returned to the system with glibc's malloc_trim; this C library needs its own way."
#endif
}

void map_large_buffers_apart() {
#if defined(__GLIBC__)
  // Left to itself, glibc raises this threshold to the size of each mapped buffer freed (up
  // to 32 MB) and its trim threshold to twice that, so later buffers of many megabytes (a
  // notebook's JSON text) come from the heaps of the worker threads, whose free tops
  // malloc_trim does not return. Set once, neither moves: large buffers go back to the system
  // when freed, and a shrinking thread heap is trimmed. Unlocking a 20 MB encrypted notebook
  // left about 25 MB fewer resident at rest.
  (void)::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace vellumry::platform
