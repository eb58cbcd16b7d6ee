/*
 * Turns the three signals into main-loop callbacks that share one heap-allocated function.
 */
#include "platform/termination_signals.hpp"

#include <glib-unix.h>

#include <csignal>

namespace vellumry::platform {

void watch_termination_signals(std::function<void()> on_signal) {
  auto* callback = new std::function<void()>(std::move(on_signal));  // lives until the process ends
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          // Keeps the source installed, so a repeated signal calls the function again.
          return G_SOURCE_CONTINUE;
        },
        callback);
  }
}

}  // namespace vellumry::platform
