/*
 * Holds the script that gives a page its calls to the program and its event subscriptions. An
 * ordinary call becomes one JSON text posted to the message handler, and the reply's first
 * character decides whether the promise resolves or rejects. A large call goes to the module's
 * function as byte pieces, and falls back to a posted message when that function returns false or
 * answers null. Subscribing is itself a call: the id it answers is the key under which a later
 * dispatch finds the handler. The script has to run before the page's own, which could otherwise
 * read the call token it removes from the window.
 */
#include "shell/core_script.hpp"

namespace vellumry::shell {

// In the script, the token and the module's function are deleted before the check for an existing
// __VELLUMRY__, so a second run in the same window still hides them. A save takes its number
// synchronously, before anything is sent: the first invokeJson('vault_save', 'doc', '[1]') posts
// args {"doc":[1],"order":{"page":…,"seq":1}}. The fallback in invokeLarge goes through sendJson
// with the number already taken; through invokeJson it would count the save twice, and a declined
// save 1 could come out numbered after save 2. Other commands get no order member.
std::string_view core_script() {
  // Replies arrive as text: "1" + JSON for a resolved call, "0" + JSON for a rejected one.
  static constexpr std::string_view kScript = R"JS((() => {
  // The window's token for large calls, taken out of sight of the page's own scripts.
  const callToken = typeof window.__VELLUMRY_CALL_TOKEN__ === 'string' ? window.__VELLUMRY_CALL_TOKEN__ : '';
  delete window.__VELLUMRY_CALL_TOKEN__;
  // The web process module's way for large calls, likewise taken out of sight.
  const largeCall = typeof window.__VELLUMRY_LARGE_CALL__ === 'function' ? window.__VELLUMRY_LARGE_CALL__ : null;
  delete window.__VELLUMRY_LARGE_CALL__;
  if (Object.prototype.hasOwnProperty.call(window, '__VELLUMRY__')) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vellumry;
  const handlers = new Map();
  // An event can reach the page before the answer that names its subscription: hold
  // such events while a subscription is being made, and hand them over once it is.
  let listening = 0;
  let early = [];
  // Saves are numbered here as the page sends them, whichever way each then travels (a
  // message, or a memory file written on a thread of its own): the program writes no save
  // older than one it has written. The page load's own name keeps a reload's count apart.
  const pageName = Array.from(crypto.getRandomValues(new Uint8Array(8)), (byte) => byte.toString(16).padStart(2, '0')).join('');
  let saves = 0;
  function orderOf(cmd) {
    if (String(cmd) !== 'vault_save') return null;
    saves += 1;
    return { page: pageName, seq: saves };
  }
  const orderMember = (order) => (order ? ',"order":' + JSON.stringify(order) : '');
  function invoke(cmd, args) {
    if (!channel) return Promise.reject('The native bridge is not available.');
    const order = orderOf(cmd);
    let message;
    try {
      const given = args === undefined || args === null ? {} : args;
      message = JSON.stringify({ cmd: String(cmd), args: order ? Object.assign({}, given, { order }) : given });
    } catch (error) {
      message = JSON.stringify({ cmd: String(cmd), raw: true });
    }
    return post(message);
  }
  // The same call with one argument already written as JSON text: a large document the page
  // keeps partly serialised is sent without being serialised again. Text that is not JSON
  // makes the whole request unreadable, and the native side refuses it.
  function invokeJson(cmd, name, text) {
    return sendJson(cmd, name, text, orderOf(cmd));
  }
  function sendJson(cmd, name, text, order) {
    if (!channel) return Promise.reject('The native bridge is not available.');
    if (typeof text !== 'string') return Promise.reject('The request could not be read.');
    return post('{"cmd":' + JSON.stringify(String(cmd)) + ',"args":{' + JSON.stringify(String(name)) + ':' + text + orderMember(order) + '}}');
  }
  function post(message) {
    return channel.postMessage(message).then(answer);
  }
  function answer(reply) {
    const text = String(reply);
    const value = JSON.parse(text.slice(1));
    if (text.charAt(0) === '1') return value;
    throw value;
  }
  // A call whose argument (already JSON text, as for invokeJson, or that text's UTF-8 bytes
  // in pieces) or answer is a whole notebook. The engine's channels carry a notebook's
  // megabytes at a few tens of megabytes a second, so such a call goes through the web
  // process module, which hands the bytes to the program as a memory file. Bytes spare the
  // engine encoding the whole text again for each call. Without an argument, `name` is null.
  // Where the page has no module, or the module declines the call, the same call goes as a
  // message; a command's own failure is its answer. Calls are never posted to the page's own
  // scheme: the engine cannot hand the program a request body safely.
  function invokeLarge(cmd, name, text) {
    const pieces = Array.isArray(text) ? text : null;
    if (pieces && !pieces.every((piece) => piece instanceof Uint8Array)) return Promise.reject('The request could not be read.');
    // Numbered now, as sent, even when it goes as a message after the module declined it.
    const order = name === null ? null : orderOf(cmd);
    const asMessage = () => (name === null ? invoke(cmd) : sendJson(cmd, name, pieces ? new TextDecoder().decode(joined(pieces)) : text, order));
    if (!callToken || !largeCall) return asMessage();
    if (name !== null && !pieces && typeof text !== 'string') return Promise.reject('The request could not be read.');
    const head = name === null ? '{}' : '{' + JSON.stringify(String(name)) + ':';
    const encoder = new TextEncoder();
    const parts = name === null ? [encoder.encode(head)] : [encoder.encode(head), ...(pieces || [encoder.encode(text)]), encoder.encode(orderMember(order) + '}')];
    return new Promise((resolve) => {
      if (!largeCall(callToken, String(cmd), parts, resolve)) resolve(null);
    }).then((reply) => (reply === null ? asMessage() : answer(new TextDecoder().decode(reply))));
  }
  function joined(pieces) {
    let length = 0;
    for (const piece of pieces) length += piece.length;
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const piece of pieces) {
      bytes.set(piece, at);
      at += piece.length;
    }
    return bytes;
  }
  function settle() {
    listening -= 1;
    if (listening === 0) early = [];
  }
  function listen(event, handler) {
    listening += 1;
    return invoke('shell:event.listen', { event: String(event) }).then((id) => {
      handlers.set(id, handler);
      const held = early.filter((message) => message.id === id);
      early = early.filter((message) => message.id !== id);
      settle();
      for (const message of held) deliver(handler, message);
      return () => {
        if (!handlers.delete(id)) return Promise.resolve();
        return invoke('shell:event.unlisten', { id }).then(() => undefined, () => undefined);
      };
    }, (error) => {
      settle();
      throw error;
    });
  }
  function deliver(handler, message) {
    try { handler(message); } catch (error) { console.error(error); }
  }
  function dispatch(id, event, payload) {
    const handler = handlers.get(id);
    if (handler) deliver(handler, { event, id, payload });
    else if (listening > 0 && early.length < 256) early.push({ event, id, payload });
  }
  Object.defineProperty(window, '__VELLUMRY__', {
    value: Object.freeze({ invoke, invokeJson, invokeLarge, event: Object.freeze({ listen }) }),
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__VELLUMRY_DISPATCH__', {
    value: dispatch, writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
  // The view points at a string literal, so callers may keep it. On the script's events:
  // `listening` counts subscriptions still waiting for their id, and dispatch holds an event of
  // unknown id only while that count is above zero, dropping what exceeds 256. With two pending,
  // the first answer takes its own events and leaves the rest; the second brings the count to zero
  // and clears what no subscription claimed. Held events are delivered in the same step that
  // registers the handler, so no newer event overtakes them. Unsubscribing removes the handler
  // before telling the program, so delivery stops at once and a second call does nothing.
  return kScript;
}

}  // namespace vellumry::shell
