/*
 * Supplies the script that gives a sticky page its bridge object, by filling in the shared
 * page-bridge template with the sticky commands, events and title-strip selectors.
 */
#include "sticky/sticky_bridge_script.hpp"

#include <string>

#include "shell/page_bridge_script.hpp"

namespace vellumry::sticky {

std::string_view sticky_bridge_script() {
  // Built on the first call and kept until the program ends, which is what keeps the returned view
  // valid.
  static const std::string script = shell::page_bridge_script({
      .global = "vellumrySticky",
      .object = R"JS(freeze({
    ready: () => invoke('sticky_ready'),
    edit: (body, seq) => invoke('sticky_edit', { body, seq }),
    reveal: () => invoke('sticky_reveal'),
    close: () => invoke('sticky_close'),
    pin: (onTop) => invoke('sticky_pin', { onTop }),
    pinned: () => invoke('sticky_pinned'),
    onNote: (callback) => listen('sticky:note', callback),
    // The window manager asked to close the window: the page flushes, then closes.
    onCloseRequest: (callback) => listen('sticky:close-request', () => callback()),
  }))JS",
      .drag_strip = ".sticky-titlebar",
      .drag_exempt = "button",
      .drag_command = "'sticky_drag'",
  });
  return script;
}

}  // namespace vellumry::sticky
