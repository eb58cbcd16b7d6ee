/*
 * Tests a saved window position against the current work areas.
 */
#include "sticky/sticky_placement.hpp"

#include <algorithm>

namespace vellumry::sticky {

std::optional<std::pair<std::int32_t, std::int32_t>> rect_on_screen(const StickyRecord& record,
                                                                    const std::vector<shell::ScreenRect>& areas) {
  if (!record.x || !record.y) return std::nullopt;
  // Widened to 64 bits so that the sums below cannot overflow.
  const std::int64_t x = *record.x, y = *record.y, width = record.width;
  constexpr std::int64_t kStrip = 32;
  for (const auto& area : areas) {
    const std::int64_t left = area.x, top = area.y;
    // A negative result means no overlap. On an area 1920 wide from 0, a 340-wide window at x 1900
    // shows 20 pixels and fails; at x -276 it shows 64 and passes.
    const std::int64_t across = std::min(x + width, left + area.width) - std::max(x, left);
    const std::int64_t down = std::min(y + kStrip, top + static_cast<std::int64_t>(area.height)) - std::max(y, top);
    if (across >= 64 && down >= 16) return std::pair{*record.x, *record.y};
  }
  return std::nullopt;
}

}  // namespace vellumry::sticky
