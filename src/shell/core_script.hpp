#pragma once
#include <string_view>

namespace vellumry::shell {

// The shell's global page script: the invoke transport and event subscription that
// every page gets before its own scripts run. Pages reach it as window.__VELLUMRY__.
std::string_view core_script();

// Name of the script message handler the core script posts to.
inline constexpr const char* kMessageHandlerName = "vellumry";

}  // namespace vellumry::shell
