// The web views hand GDK their frames as GL textures, and GDK then draws the whole window
// with OpenGL. Without a compositing manager, a window of this process mapped wholly over
// such a window is never drawn: file choosers, menus, tooltips and sticky notes stay black
// rectangles over the notebook window (other programs' windows are not affected). GDK's
// cairo drawing has no such fault and costs one copy per frame, so it is used there.
#include "shell/gtk/gtk_gl_policy.hpp"

#include <glib.h>

#include <string>

// Last: Xlib defines macros (Status among them) that would clash with other headers.
#include <X11/Xlib.h>

namespace vellumry::shell::gtk {
namespace {

// A compositing manager owns the selection _NET_WM_CM_S<screen> (EWMH).
bool has_compositing_manager(Display* display) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  return XGetSelectionOwner(display, selection) != None;
}

}  // namespace

ProbeConnection::~ProbeConnection() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

ProbeConnection draw_without_gl_unless_composited() {
  if (g_getenv("GDK_GL") != nullptr) return ProbeConnection();
  // Under Wayland the compositor draws every window, XWayland's included.
  const char* backend = g_getenv("GDK_BACKEND");
  if (backend != nullptr ? !g_str_has_prefix(backend, "x11") : g_getenv("WAYLAND_DISPLAY") != nullptr) {
    return ProbeConnection();
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return ProbeConnection();
  if (!has_compositing_manager(display)) g_setenv("GDK_GL", "disable", FALSE);
  return ProbeConnection(display);
}

}  // namespace vellumry::shell::gtk
