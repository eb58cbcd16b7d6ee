#pragma once
// The notebook window's own controls, answered at once on the UI thread once the
// main-window check passed. Each asks the shell for one operation on the calling window;
// a failed operation answers the shell's text.
#include "common/json.hpp"
#include "common/result.hpp"
#include "main/app_state.hpp"
#include "shell/shell.hpp"

namespace vellumry {

Result<Json> window_minimize(const shell::CallingWindow& window);
Result<Json> window_toggle_maximize(const shell::CallingWindow& window);
// JSON true while the window is maximised.
Result<Json> window_maximized(const shell::CallingWindow& window);
Result<Json> window_drag(const shell::CallingWindow& window);
// Queues a close request; the window's close handling runs after the answer.
Result<Json> window_close(const shell::CallingWindow& window);
// The page's answer to a close request: its pending save is written (`saved`), or failed.
Result<Json> window_close_finish(const shell::CallingWindow& window, AppState& state, bool saved);

}  // namespace vellumry
