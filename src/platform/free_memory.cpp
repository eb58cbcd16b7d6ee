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

}  // namespace vellumry::platform
