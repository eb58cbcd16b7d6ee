/*
 * Turns the events of one sticky window into layout changes and handles its closing. A close
 * request goes to the page first, and a timer closes the window if it is still there after the
 * grace period.
 */
#include "sticky/sticky_window_events.hpp"

#include "sticky/sticky_labels.hpp"

namespace vellumry::sticky {
namespace {

// Touched only on the UI thread, by the handler and the close it scheduled.
struct WindowLife {
  bool closing = false;
  bool destroyed = false;
};

// When the state cannot be told, the window counts as not minimized and its place is still
// recorded.
bool minimized(shell::App& app, const std::string& label) { return app.is_minimized(label).value_or(false); }

void force_close(shell::App& app, const SharedStickyStore& store, const std::string& id,
                 const std::shared_ptr<WindowLife>& life) {
  if (life->destroyed) return;  // closed by the page, or destroyed with the others
  // The note leaves the list before its window is destroyed.
  store->with([&](StickyStore& s) { remove_sticky(s, id); });
  (void)app.destroy(sticky_label(id));
}

}  // namespace

shell::WindowEventHandler sticky_window_event_handler(std::weak_ptr<shell::App> weak, SharedStickyStore store,
                                                      std::string id) {
  // Shared by the handler and the delayed close, so the timer can see that the window has gone
  // meanwhile.
  auto life = std::make_shared<WindowLife>();
  return [weak, store, id, life](shell::WindowEventInfo& event) {
    auto app = weak.lock();
    if (!app) return;
    const std::string label = sticky_label(id);
    switch (event.kind) {
      case shell::WindowEvent::Moved:
        if (!minimized(*app, label))
          store->with([&](StickyStore& s) { record_sticky_position(s, id, event.x, event.y); });
        break;
      case shell::WindowEvent::Resized:
        if (!minimized(*app, label)) {
          store->with([&](StickyStore& s) { record_sticky_size(s, id, event.width, event.height); });
        }
        break;
      case shell::WindowEvent::CloseRequested:
        event.keep_open = true;
        // Further requests are still held back, but send no second event and start no second
        // timer.
        if (life->closing) break;
        life->closing = true;
        (void)app->emit_to(label, std::string(kCloseRequestEvent), Json(nullptr));
        app->post_after(kCloseGrace, [weak, store, id, life] {
          if (auto strong = weak.lock()) force_close(*strong, store, id, life);
        });
        break;
      // Leaves the store alone: destroying a window does not by itself remove its note from the
      // list.
      case shell::WindowEvent::Destroyed: life->destroyed = true; break;
      default: break;
    }
  };
}

}  // namespace vellumry::sticky
