#pragma once
// Whether a saved sticky window would come back where the user can still grab it.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "shell/shell.hpp"
#include "sticky/sticky_store.hpp"

namespace vellumry::sticky {

// The saved place when the window's 32-pixel title strip overlaps some work area by at
// least 64 pixels across and 16 down; none otherwise (the system then places it).
std::optional<std::pair<std::int32_t, std::int32_t>> rect_on_screen(const StickyRecord& record,
                                                                    const std::vector<shell::ScreenRect>& areas);

}  // namespace vellumry::sticky
