// What an undecorated window needs from us that a frame would give: resizing from a thin
// edge, no maximise where the window should not have one, geometry scale, and raising a
// window with a time the window manager's focus-stealing prevention accepts.
#include <gtk/gtk.h>

#include <algorithm>
#include <optional>

#include "shell/gtk/gtk_app.hpp"

// Last: Xlib defines macros (Status among them) that would clash with our names.
#include <gdk/gdkx.h>
#undef Status

namespace vellumry::shell::gtk {
namespace {

constexpr double kEdge = 6.0;  // logical pixels from the border that start a resize

std::optional<GdkWindowEdge> edge_at(GtkWidget* widget, double x, double y) {
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  const bool left = x < kEdge, right = x >= width - kEdge;
  const bool top = y < kEdge, bottom = y >= height - kEdge;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

// Runs before the web view's own press handling, so a press on the edge never reaches the page.
gboolean on_edge_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
  GdkWindow* surface = gtk_widget_get_window(win->window);
  if (surface && (gdk_window_get_state(surface) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) {
    return FALSE;
  }
  auto edge = edge_at(widget, event->x, event->y);
  if (!edge) return FALSE;
  gtk_window_begin_resize_drag(GTK_WINDOW(win->window), *edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

void on_realize_without_maximize(GtkWidget* widget, gpointer) {
  if (GdkWindow* surface = gtk_widget_get_window(widget)) {
    // With GDK_FUNC_ALL set, the other bits name the functions taken away.
    gdk_window_set_functions(surface, static_cast<GdkWMFunction>(GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE));
  }
}

}  // namespace

void connect_resize_edges(GtkWin& win) {
  g_signal_connect(win.view.get(), "button-press-event", G_CALLBACK(on_edge_press), &win);
}

void refuse_maximize_when_realized(GtkWin& win) {
  g_signal_connect(win.window, "realize", G_CALLBACK(on_realize_without_maximize), nullptr);
}

bool has_global_positions() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
}

int window_scale(const GtkWin& win) {
  if (GdkWindow* surface = gtk_widget_get_window(win.window)) return std::max(1, gdk_window_get_scale_factor(surface));
  return std::max(1, gtk_widget_get_scale_factor(win.window));
}

void present_now(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface && GDK_IS_X11_WINDOW(surface)) {
    // A request from a worker carries no event time, and window managers refuse
    // GDK_CURRENT_TIME under focus-stealing prevention: ask the server for its time.
    gtk_window_present_with_time(window, gdk_x11_get_server_time(surface));
    return;
  }
  gtk_window_present(window);
}

}  // namespace vellumry::shell::gtk
