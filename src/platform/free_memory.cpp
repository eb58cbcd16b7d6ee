#include "platform/free_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellumry::platform {

void return_free_memory() {
#if defined(__GLIBC__)
  // Answers whether anything was returned, which changes nothing for the caller.
  (void)::malloc_trim(0);
#endif
}

}  // namespace vellumry::platform
