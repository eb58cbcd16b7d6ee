/*
 * Requests destruction of each window whose label yields a sticky id, ignoring a request that
 * fails.
 */
#include "sticky/sticky_windows.hpp"

#include "shell/shell.hpp"
#include "sticky/sticky_labels.hpp"

namespace vellumry::sticky {

void close_sticky_windows(shell::App& app) {
  for (const auto& label : app.window_labels()) {
    if (sticky_id_from_label(label)) (void)app.destroy(label);
  }
}

}  // namespace vellumry::sticky
