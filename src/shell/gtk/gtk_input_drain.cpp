// Letting the input a window has received reach its page before the page is asked to save.
// The engine hands a view's key events to its web process one at a time, each once the one
// before it has been handled, and keeps the rest here: while a page is busy (a large save),
// keys wait in this process, and a message to the page (a close request) overtakes them. So
// the display server's events are taken in first, then a marker key is sent into each shown
// view behind its waiting keys. The web process handles keys in order, and hands a key the
// page did not use back to the window: the marker's return means every key before it has been
// dispatched in the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>

#include "shell/gtk/gtk_app.hpp"

namespace vellumry::shell::gtk {
namespace {

// No keyboard sends a key without a symbol and a hardware code, as an event of its own.
constexpr guint kMarkerKeyval = GDK_KEY_VoidSymbol;
constexpr guint16 kMarkerKeycode = 0;

bool is_marker(const GdkEventKey* event) {
  return event->send_event != 0 && event->keyval == kMarkerKeyval && event->hardware_keycode == kMarkerKeycode;
}

gboolean on_window_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  return win->app->handle_unused_key(*win, event) ? TRUE : FALSE;
}

// Sends the marker into the view as the display's keys arrive; false when it cannot take keys.
bool send_marker(GtkWin& win) {
  GtkWidget* view = GTK_WIDGET(win.view.get());
  GdkWindow* target = gtk_widget_get_window(view);
  if (!target || !gtk_widget_get_mapped(view)) return false;  // a hidden window has received no keys
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(target));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = kMarkerKeyval;
  event->key.hardware_keycode = kMarkerKeycode;
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target))) {
    if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat)) gdk_event_set_device(event, keyboard);
  }
  (void)gtk_widget_event(view, event);
  gdk_event_free(event);
  return true;
}

}  // namespace

void connect_input_markers(GtkWin& win) {
  g_signal_connect(win.window, "key-press-event", G_CALLBACK(on_window_key), &win);
}

void GtkApp::after_input(std::function<void()> then) {
  if (!on_ui_thread()) {
    post([this, then = std::move(then)]() mutable { after_input(std::move(then)); });
    return;
  }
  drain_.then.push_back(std::move(then));
  if (drain_.running) return;  // joins the wait that runs
  drain_.running = true;
  const auto round = ++drain_.round;
  // Every event the display server sent before this answer is then in our queue...
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  // ...and this runs below the events' priority: only once each of them has been handled, its
  // keys handed to their view.
  post_at(G_PRIORITY_DEFAULT_IDLE, [this, round] { send_input_markers(round); });
  post_after(kInputWait, [this, round] {
    if (!drain_.running || drain_.round != round) return;
    std::fprintf(stderr, "Vellumry: keys typed before the close had not reached the page after %lld seconds.\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kInputWait).count()));
    end_input_drain();
  });
}

void GtkApp::send_input_markers(std::uint64_t round) {
  if (!drain_.running || drain_.round != round) return;
  for (auto& [label, win] : windows_) {
    if (send_marker(*win)) drain_.waiting.insert(win->view_id);
  }
  if (drain_.waiting.empty()) end_input_drain();
}

bool GtkApp::handle_unused_key(GtkWin& win, GdkEventKey* event) {
  if (!is_marker(event)) return false;
  // The engine marked the view to pass its next key on: the marker takes that turn, so that
  // the next key typed reaches the page.
  (void)gtk_widget_event(GTK_WIDGET(win.view.get()), reinterpret_cast<GdkEvent*>(event));
  if (drain_.waiting.erase(win.view_id) > 0 && drain_.waiting.empty() && drain_.running) end_input_drain();
  return true;
}

void GtkApp::end_input_drain() {
  drain_.running = false;
  drain_.waiting.clear();
  auto then = std::move(drain_.then);
  drain_.then.clear();
  for (auto& step : then) step();
}

}  // namespace vellumry::shell::gtk
