// The App operations: the window registry other threads may query, posting to the UI
// thread, window operations, and the run loop with its exit.
#include "shell/gtk/gtk_app.hpp"

#include <gtk/gtk.h>

#include <algorithm>

namespace vellumry::shell::gtk {

// Splits window state in two: windows_ holds the live GTK records for the UI thread, while info_
// holds copies that queries from other threads read under info_mutex_. Most window operations go
// through run_op, which acts at once on the UI thread and otherwise checks info_ and queues the
// work with post, looking the label up again when the task runs. Success returned to another
// thread therefore means queued, not done. run posts the set-up step, enters the GTK loop and
// stays there until begin_exit or a failed set-up quits it.
std::string no_window(const std::string& label) { return "The window \"" + label + "\" does not exist."; }

// The constructing thread is recorded as the UI thread, so the object must be built on the thread
// that later calls run.
GtkApp::GtkApp(AppContext context, InvokeHandler invoke)
    : context_(std::move(context)), invoke_(std::move(invoke)), ui_thread_(std::this_thread::get_id()) {}

// Default priority ranks ahead of GLib's usual idle priority, and tasks posted at the same
// priority run in the order they were posted.
void GtkApp::post(std::function<void()> task) { post_at(G_PRIORITY_DEFAULT, std::move(task)); }

void post_at(int priority, std::function<void()> task) {
  // GLib carries one plain pointer, so the task moves to the heap. The destroy notify frees it,
  // which also covers a source removed before it ran.
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      priority,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkApp::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Reads windows_ directly, without the hop run_op makes, so it belongs on the UI thread.
Status GtkApp::set_window_event_handler(const std::string& label, WindowEventHandler handler) {
  GtkWin* win = find(label);
  if (!win) return fail(no_window(label));
  win->handler = std::move(handler);
  return {};
}

bool GtkApp::has_window(const std::string& label) const {
  std::lock_guard lock(info_mutex_);
  return info_.contains(label);
}

std::vector<std::string> GtkApp::window_labels() const {
  std::lock_guard lock(info_mutex_);
  std::vector<std::string> labels;
  labels.reserve(info_.size());
  for (const auto& [label, _] : info_) labels.push_back(label);
  return labels;
}

// A view_id of 0 accepts whichever window holds the label now. Any other value must match, so a
// caller that remembers view 3 gets an error, not the address of a later window that reuses the
// label.
Result<std::string> GtkApp::current_url(const std::string& label, std::uint64_t view_id) const {
  std::lock_guard lock(info_mutex_);
  auto it = info_.find(label);
  if (it == info_.end() || (view_id != 0 && it->second.view_id != view_id)) return fail(no_window(label));
  if (it->second.url.empty()) return fail("The page address of \"" + label + "\" cannot be read.");
  return it->second.url;
}

Result<bool> GtkApp::is_maximized(const std::string& label) const { return read_info(label, &WindowInfo::maximized); }
Result<bool> GtkApp::is_visible(const std::string& label) const { return read_info(label, &WindowInfo::visible); }
Result<bool> GtkApp::is_minimized(const std::string& label) const { return read_info(label, &WindowInfo::minimized); }

Status GtkApp::minimize(const std::string& label) {
  return run_op(label, [](GtkWin& w) { gtk_window_iconify(GTK_WINDOW(w.window)); });
}

Status GtkApp::unminimize(const std::string& label) {
  return run_op(label, [](GtkWin& w) { gtk_window_deiconify(GTK_WINDOW(w.window)); });
}

Status GtkApp::maximize(const std::string& label) {
  // Recorded before the operation is queued, so is_maximized answers true right after this call
  // even from another thread. An unknown label changes nothing here and run_op reports it.
  update_info(label, [](WindowInfo& i) { i.maximized = true; });
  return run_op(label, [](GtkWin& w) { gtk_window_maximize(GTK_WINDOW(w.window)); });
}

Status GtkApp::unmaximize(const std::string& label) {
  update_info(label, [](WindowInfo& i) { i.maximized = false; });
  return run_op(label, [](GtkWin& w) { gtk_window_unmaximize(GTK_WINDOW(w.window)); });
}

Status GtkApp::load_url(const std::string& label, const std::string& url) {
  return run_op(label, [url](GtkWin& w) { webkit_web_view_load_uri(w.view.get(), url.c_str()); });
}

Status GtkApp::show(const std::string& label) {
  update_info(label, [](WindowInfo& i) { i.visible = true; });
  return run_op(label, [](GtkWin& w) { gtk_widget_show(w.window); });
}

Status GtkApp::hide(const std::string& label) {
  update_info(label, [](WindowInfo& i) { i.visible = false; });
  return run_op(label, [](GtkWin& w) { gtk_widget_hide(w.window); });
}

Status GtkApp::focus(const std::string& label) {
  return run_op(label, [](GtkWin& w) {
    // Presenting a hidden window would show it; a hidden window only takes focus.
    if (gtk_widget_get_visible(w.window)) {
      present_now(GTK_WINDOW(w.window));
    } else {
      gtk_widget_grab_focus(GTK_WIDGET(w.view.get()));
    }
  });
}

Status GtkApp::start_drag(const std::string& label) {
  return run_op(label, [](GtkWin& w) {
    GdkWindow* surface = gtk_widget_get_window(w.window);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // An unrealized window has no GdkWindow, and a display may have no seat or pointer; the drag
    // is then silently skipped.
    if (!surface || !pointer) return;
    GdkModifierType mask{};
    gdk_device_get_state(pointer, surface, nullptr, &mask);
    if (!(mask & GDK_BUTTON1_MASK)) return;  // the press is already over: no drag
    gint x = 0, y = 0;
    // Root coordinates, as the move drag expects, not positions relative to the window.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(w.window), 1, x, y, gtk_get_current_event_time());
  });
}

Status GtkApp::set_always_on_top(const std::string& label, bool on_top) {
  return run_op(label, [on_top](GtkWin& w) { gtk_window_set_keep_above(GTK_WINDOW(w.window), on_top); });
}

Status GtkApp::set_content_size(const std::string& label, std::uint32_t width, std::uint32_t height) {
  return run_op(label, [width, height](GtkWin& w) {
    const int scale = window_scale(w);
    // The window holds only its web view, so its size is the content size.
    gtk_window_resize(GTK_WINDOW(w.window), std::max(1, static_cast<int>(width) / scale),
                      std::max(1, static_cast<int>(height) / scale));
  });
}

Status GtkApp::move_to(const std::string& label, std::int32_t x, std::int32_t y) {
  return run_op(label, [x, y](GtkWin& w) {
    const int scale = window_scale(w);
    // Integer division drops the fraction toward zero: at scale 2, x = -3 becomes -1.
    gtk_window_move(GTK_WINDOW(w.window), x / scale, y / scale);
  });
}

Result<std::vector<ScreenRect>> GtkApp::work_areas() const {
  std::vector<ScreenRect> areas;
  // Without global positions the answer is an empty list, not an error, so callers must expect no
  // areas. The GDK calls below run on the caller's thread, which must be the UI thread.
  if (!has_global_positions()) return areas;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("No display is open.");
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    // Logical to physical: a 1920 by 1050 area at scale 2 is reported as 3840 by 2100. Negative
    // sizes are cut to 0 before the unsigned cast, which would wrap them to huge values.
    areas.push_back({area.x * scale, area.y * scale, static_cast<std::uint32_t>(std::max(0, area.width) * scale),
                     static_cast<std::uint32_t>(std::max(0, area.height) * scale)});
  }
  return areas;
}

Status GtkApp::request_close(const std::string& label) {
  if (!has_window(label)) return fail(no_window(label));
  // Always queued: the close request must not run inside the caller's own call.
  post([this, label] {
    GtkWin* w = find(label);
    if (!w) return;
    if (gtk_widget_get_realized(w->window)) {
      gtk_window_close(GTK_WINDOW(w->window));
      return;
    }
    // A window never shown (test mode) gets no delete event from GTK: raise the close
    // request ourselves, then destroy it as GTK would.
    if (fire(*w, {.kind = WindowEvent::CloseRequested}).keep_open) return;
    // Looked up again because the handler may have destroyed the window, leaving w dangling.
    if (GtkWin* still = find(label)) gtk_widget_destroy(still->window);
  });
  return {};
}

// Raises no close request here, so the handler gets no chance to keep the window open. Queued even
// on the UI thread, so the window outlives the caller's own call.
Status GtkApp::destroy(const std::string& label) {
  if (!has_window(label)) return fail(no_window(label));
  post([this, label] {
    if (GtkWin* w = find(label)) gtk_widget_destroy(w->window);
  });
  return {};
}

// The empty braces make an empty optional, not an empty label: the event goes to subscribers in
// every window and no window check is made.
Status GtkApp::emit(const std::string& event, const Json& payload) { return dispatch(event, payload, {}); }

Status GtkApp::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  return dispatch(event, payload, label);
}

void GtkApp::exit(int code) {
  post([this, code] { begin_exit(code); });
}

Result<int> GtkApp::run(RunEventHandler handler, SetupStep setup) {
  on_run_event_ = std::move(handler);
  // Queued before the loop starts, so set-up runs inside gtk_main, where gtk_main_quit can end it.
  post([this, setup = std::move(setup)] {
    if (setup) {
      if (auto done = setup(shared_from_this()); !done) {
        setup_failure_ = done.error();
        exiting_ = true;  // nothing may start a regular exit with its run events now
        gtk_main_quit();
        return;
      }
    }
    if (on_run_event_) on_run_event_({RunEventKind::Ready});
    // Checked after set-up and the Ready handler, so a window registered by then keeps the program
    // running.
    if (windows_.empty() && exit_when_no_window_) begin_exit(0);
  });
  gtk_main();
  if (setup_failure_) return fail(*setup_failure_);
  return exit_code_;
}

GtkWin* GtkApp::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Result<bool> GtkApp::read_info(const std::string& label, bool WindowInfo::*field) const {
  std::lock_guard lock(info_mutex_);
  auto it = info_.find(label);
  if (it == info_.end()) return fail(no_window(label));
  return it->second.*field;
}

// The change runs with info_mutex_ held. It must not call has_window, read_info or anything else
// that locks it, since the mutex is not recursive and would deadlock.
void GtkApp::update_info(const std::string& label, const std::function<void(WindowInfo&)>& change) {
  std::lock_guard lock(info_mutex_);
  if (auto it = info_.find(label); it != info_.end()) change(it->second);
}

Status GtkApp::run_op(const std::string& label, std::function<void(GtkWin&)> op) {
  if (on_ui_thread()) {
    GtkWin* win = find(label);
    if (!win) return fail(no_window(label));
    op(*win);
    return {};
  }
  if (!has_window(label)) return fail(no_window(label));
  post([this, label, op = std::move(op)] {
    // The window may have gone between the check and this task; the operation is then dropped
    // without an error, as the caller already has its answer.
    if (GtkWin* win = find(label)) op(*win);
  });
  return {};
}

// Returns the event as the handler left it, which is how request_close learns of keep_open;
// without a handler it comes back unchanged. After this call the win reference may be dead.
WindowEventInfo GtkApp::fire(GtkWin& win, WindowEventInfo info) {
  if (win.handler) {
    auto handler = win.handler;  // the handler may destroy the window
    handler(info);
  }
  return info;
}

void GtkApp::begin_exit(int code) {
  if (exiting_) return;
  // Set before the handlers run, so an exit requested from within them is ignored. The first code
  // wins: exit(3) followed by exit(0) makes run return 3.
  exiting_ = true;
  exit_code_ = code;
  if (on_run_event_) {
    on_run_event_({RunEventKind::ExitRequested, code});
    on_run_event_({RunEventKind::Exit, code});
  }
  gtk_main_quit();
}

}  // namespace vellumry::shell::gtk
