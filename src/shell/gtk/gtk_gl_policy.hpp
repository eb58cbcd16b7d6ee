#pragma once
// Whether GDK may draw our windows with OpenGL; decided once, before GTK starts.

#include <utility>

namespace vellumry::shell::gtk {

// The connection the decision was made on. Keep it until GTK has opened its own display: an
// X server whose last client leaves resets itself, and a connection made during that reset
// is refused, so closing it first can make GTK find no display on a server with no other
// client.
class ProbeConnection {
 public:
  explicit ProbeConnection(void* display = nullptr) : display_(display) {}
  ProbeConnection(ProbeConnection&& other) noexcept : display_(std::exchange(other.display_, nullptr)) {}
  ProbeConnection(const ProbeConnection&) = delete;
  ProbeConnection& operator=(const ProbeConnection&) = delete;
  ProbeConnection& operator=(ProbeConnection&&) = delete;
  ~ProbeConnection();

 private:
  void* display_;
};

// On an X server without a compositing manager, turns off GDK's OpenGL drawing for this
// process (GDK_GL=disable) unless the user set GDK_GL; elsewhere changes nothing.
[[nodiscard]] ProbeConnection draw_without_gl_unless_composited();

}  // namespace vellumry::shell::gtk
