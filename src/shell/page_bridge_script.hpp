#pragma once
#include <string>
#include <string_view>

namespace vellumry::shell {

// What sets one kind of window's bridge apart. Every field is JavaScript or a CSS selector
// written into the script as it stands, so each comes from the program's own constants.
struct PageBridge {
  // The window property the page reaches the bridge object by.
  std::string_view global;
  // An expression for the object; it may use invoke(cmd, args), listen(event, callback)
  // and freeze.
  std::string_view object;
  // The frameless window moves on a left press inside `drag_strip`, unless the press is
  // inside `drag_exempt`; `drag_command` is an expression for the command to invoke, with
  // the press as `event`.
  std::string_view drag_strip;
  std::string_view drag_exempt;
  std::string_view drag_command;
};

// A window's init script over the core script's window.__VELLUMRY__: in the top frame only,
// it defines the frozen, non-configurable bridge object and the title-strip move. Calls
// reject with an Error whose message is the native side's text.
std::string page_bridge_script(const PageBridge& bridge);

}  // namespace vellumry::shell
