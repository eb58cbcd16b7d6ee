/*
 * Turns a page's window-control calls into shell operations on the calling window. Each handler
 * but the last goes through one helper, which refuses a window without an app and then runs the
 * operation at once. Operations without a value answer JSON null, and a shell error is passed on.
 */
#include "main/window_commands.hpp"

namespace vellumry {

namespace {

// One operation on the calling window.
template <typename Op>
Result<Json> on_main_window(const shell::CallingWindow& window, Op&& op) {
  if (!window.app) return fail("The calling window is not available.");
  // The operation runs before this returns, so the app and label references stay valid for it.
  return op(*window.app, window.label);
}

Result<Json> null_or_error(const Status& done) {
  if (!done) return fail(done.error());
  return Json(nullptr);
}

}  // namespace

Result<Json> window_minimize(const shell::CallingWindow& window) {
  return on_main_window(window,
                        [](shell::App& app, const std::string& label) { return null_or_error(app.minimize(label)); });
}

Result<Json> window_toggle_maximize(const shell::CallingWindow& window) {
  return on_main_window(window, [](shell::App& app, const std::string& label) -> Result<Json> {
    // A failed query leaves the window as it was.
    auto maximized = app.is_maximized(label);
    if (!maximized) return fail(maximized.error());
    // True from the query leads to unmaximize, false to maximize.
    return null_or_error(*maximized ? app.unmaximize(label) : app.maximize(label));
  });
}

Result<Json> window_maximized(const shell::CallingWindow& window) {
  return on_main_window(window, [](shell::App& app, const std::string& label) -> Result<Json> {
    auto maximized = app.is_maximized(label);
    if (!maximized) return fail(maximized.error());
    return Json(*maximized);
  });
}

Result<Json> window_drag(const shell::CallingWindow& window) {
  return on_main_window(window,
                        [](shell::App& app, const std::string& label) { return null_or_error(app.start_drag(label)); });
}

Result<Json> window_close(const shell::CallingWindow& window) {
  return on_main_window(
      window, [](shell::App& app, const std::string& label) { return null_or_error(app.request_close(label)); });
}

Result<Json> window_close_finish(const shell::CallingWindow& window, AppState& state, bool saved) {
  if (!window.app) return fail("The calling window is not available.");
  // Without a main_close there is nothing to finish and the answer is still null; otherwise
  // `saved` is passed on, and null says nothing about how the close went.
  if (state.main_close) finish_main_close(*window.app, *state.main_close, saved);
  return Json(nullptr);
}

}  // namespace vellumry
