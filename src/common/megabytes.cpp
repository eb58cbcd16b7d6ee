/*
 * Counts in whole tenths of a megabyte: 12'340'001 bytes give 12.3 MB, or 12.4 rounded up.
 */
#include "common/megabytes.hpp"

namespace vellumry {

std::string megabytes_text(std::uint64_t bytes, bool round_up) {
  const std::uint64_t tenths = (bytes + (round_up ? 99'999 : 0)) / 100'000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace vellumry
