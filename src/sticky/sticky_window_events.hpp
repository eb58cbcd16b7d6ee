#pragma once
// What a sticky-note window's own events do to its record.
#include <chrono>
#include <memory>
#include <string>

#include "common/guarded.hpp"
#include "shell/shell.hpp"
#include "sticky/sticky_page_events.hpp"
#include "sticky/sticky_store.hpp"

namespace vellumry::sticky {

using SharedStickyStore = std::shared_ptr<Guarded<StickyStore>>;

// How long the page has to flush its last edit and close itself after the window
// manager asked for the close.
inline constexpr std::chrono::milliseconds kCloseGrace{1000};

// The handler of one sticky window, run on the UI thread. Moves and resizes update the
// record unless the window is minimised. A close request from the window manager is
// refused at first: the page is asked to close itself, so that its queued edit goes out
// before the record does; after the grace period the record is removed and the window
// destroyed anyway. A destroy alone keeps the record.
shell::WindowEventHandler sticky_window_event_handler(std::weak_ptr<shell::App> app, SharedStickyStore store,
                                                      std::string id);

}  // namespace vellumry::sticky
