/*
 * Builds a window's init script by joining fixed JavaScript with the fields of a PageBridge. The
 * helpers open a function scope that the last piece closes, so the bridge's expressions can use
 * invoke, listen and freeze without these becoming globals of the page. In a subframe, or without
 * the core object, the script returns before it defines anything.
 */
#include "shell/page_bridge_script.hpp"

namespace vellumry::shell {
namespace {

constexpr std::string_view kHelpers = R"JS((() => {
  if (window.top !== window) return;
  const core = window.__VELLUMRY__;
  if (!core) return;
  const toError = (value) => new Error(
    typeof value === 'string' ? value
      : value && value.message !== undefined ? value.message
      : String(value));
  const invoke = (cmd, args) => core.invoke(cmd, args).catch((value) => { throw toError(value); });
  const invokeJson = (cmd, name, text) => core.invokeJson(cmd, name, text).catch((value) => { throw toError(value); });
  // The unsubscribe works before the subscription is in place, and then ends it as
  // soon as it is.
  const listen = (event, callback) => {
    let stopped = false;
    let remove = null;
    core.event.listen(event, (message) => callback(message.payload)).then((unlisten) => {
      if (stopped) unlisten(); else remove = unlisten;
    }, () => {});
    return () => {
      stopped = true;
      if (remove) { const unlisten = remove; remove = null; unlisten(); }
    };
  };
  const freeze = Object.freeze;
)JS";

}  // namespace

std::string page_bridge_script(const PageBridge& bridge) {
  std::string script(kHelpers);
  script += "  const bridge = ";
  script += bridge.object;
  script += ";\n  Object.defineProperty(window, '";
  script += bridge.global;
  script += R"JS(', {
    value: bridge, writable: false, configurable: false, enumerable: true,
  });
  // The window has no frame: a press on the page's title strip moves it.
  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const target = event.target;
    if (!target.closest(')JS";
  // Both selectors land inside single-quoted JavaScript strings, so a single quote in one would
  // end the string early.
  script += bridge.drag_strip;
  script += "') || target.closest('";
  script += bridge.drag_exempt;
  script += "')) return;\n    invoke(";
  script += bridge.drag_command;
  // The final true listens in the capture phase, before handlers on the page's elements can stop
  // the event.
  script += R"JS().catch(() => {});
  }, true);
})();
)JS";
  return script;
}

}  // namespace vellumry::shell
