#pragma once
#include <string_view>

namespace vellumry::sticky {

// Defines the frozen `window.vellumrySticky` in a sticky-note window's top frame, and
// starts a window move on a press on the page's title strip.
std::string_view sticky_bridge_script();

}  // namespace vellumry::sticky
