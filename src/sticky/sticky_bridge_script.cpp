#include "sticky/sticky_bridge_script.hpp"

namespace vellumry::sticky {

std::string_view sticky_bridge_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  if (window.top !== window) return;
  const core = window.__VELLUMRY__;
  if (!core) return;
  const toError = (value) => new Error(
    typeof value === 'string' ? value
      : value && value.message !== undefined ? value.message
      : String(value));
  const invoke = (cmd, args) => core.invoke(cmd, args).catch((value) => { throw toError(value); });
  // Events sent to this window's label only; the unsubscribe works before the
  // subscription is in place and then ends it as soon as it is.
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
  const sticky = Object.freeze({
    ready: () => invoke('sticky_ready'),
    edit: (body, seq) => invoke('sticky_edit', { body, seq }),
    reveal: () => invoke('sticky_reveal'),
    close: () => invoke('sticky_close'),
    pin: (onTop) => invoke('sticky_pin', { onTop }),
    pinned: () => invoke('sticky_pinned'),
    onNote: (callback) => listen('sticky:note', callback),
    // The window manager asked to close the window: the page flushes, then closes.
    onCloseRequest: (callback) => listen('sticky:close-request', () => callback()),
  });
  Object.defineProperty(window, 'vellumrySticky', {
    value: sticky, writable: false, configurable: false, enumerable: true,
  });
  // The window has no frame: a press on the page's title strip moves it.
  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const target = event.target;
    if (!target.closest('.sticky-titlebar') || target.closest('button')) return;
    invoke('sticky_drag').catch(() => {});
  }, true);
})();
)JS";
  return kScript;
}

}  // namespace vellumry::sticky
