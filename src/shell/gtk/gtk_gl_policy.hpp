#pragma once
// Whether GDK may draw our windows with OpenGL; decided once, before GTK starts.

namespace vellumry::shell::gtk {

// On an X server without a compositing manager, turns off GDK's OpenGL drawing for this
// process (GDK_GL=disable) unless the user set GDK_GL; elsewhere changes nothing.
void draw_without_gl_unless_composited();

}  // namespace vellumry::shell::gtk
