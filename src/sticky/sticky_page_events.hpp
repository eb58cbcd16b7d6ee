#pragma once
// The events sticky/ sends a sticky-note page itself (main/page_events.hpp lists every event
// the program sends).
#include <string_view>

namespace vellumry::sticky {

// The window manager asked to close the window: the page sends its last edit, then closes.
inline constexpr std::string_view kCloseRequestEvent = "sticky:close-request";
// The notebook is about to save: the page sends its last edit, then answers sticky_flushed.
inline constexpr std::string_view kFlushRequestEvent = "sticky:flush-request";

}  // namespace vellumry::sticky
