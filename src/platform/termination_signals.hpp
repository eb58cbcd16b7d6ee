#pragma once
// The requests to end the program that arrive as signals: SIGTERM (logout, shutdown, a
// kill), SIGHUP (the terminal went away) and SIGINT (Ctrl+C).
#include <functional>

namespace vellumry::platform {

// Calls `on_signal` on the main loop for each such signal, instead of ending the process at
// once. Installed once, before the loop runs; lives until the process ends.
void watch_termination_signals(std::function<void()> on_signal);

}  // namespace vellumry::platform
