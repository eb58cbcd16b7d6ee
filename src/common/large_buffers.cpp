#include "common/large_buffers.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace vellumry {

void advise_large_buffer(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kLargePage = 2u << 20;
  constexpr std::size_t kWorthIt = 8u << 20;
  if (data == nullptr || size < kWorthIt) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t to = (begin + size) & ~(kLargePage - 1);
  // Refused only where large pages are unsupported or disabled, which leaves the buffer
  // as it was: there is nothing to report.
  // The aligned start as an offset into the buffer, so the pointer keeps the buffer's provenance.
  if (to > from) (void)::madvise(static_cast<char*>(data) + (from - begin), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace vellumry
