// The page bridge: calls arrive as script messages with a reply and go through
// route_invoke; events go out as a dispatch call evaluated in each subscribed page.
#include <webkit2/webkit2.h>

#include "shell/core_script.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/invoke_message.hpp"

namespace vellumry::shell::gtk {
namespace {

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_message(*win, value, reply);
  return TRUE;
}

// A page's pending call. Its references are dropped on the UI thread as soon as the
// answer is sent, whichever thread holds the last copy of the record.
struct PendingReply {
  ScriptReplyPtr reply;
  GObjectPtr<JSCContext> js;

  void send(bool ok, std::string json) {
    if (!reply) return;
    // From bytes of known length: the engine takes the text as it stands (one check that it
    // is ASCII, one copy), where a C string would be measured and widened to UTF-16 first.
    GBytesPtr message = bytes_of(reply_text(ok, std::move(json)));
    GObjectPtr<JSCValue> answer(jsc_value_new_string_from_bytes(js.get(), message.get()));
    webkit_script_message_reply_return_value(reply.get(), answer.get());
    reply.reset();
    js.reset();
  }
};

}  // namespace

void connect_script_messages(GtkWin& win) {
  webkit_user_content_manager_register_script_message_handler_with_reply(win.content.get(), kMessageHandlerName,
                                                                         nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandlerName;
  g_signal_connect(win.content.get(), signal.c_str(), G_CALLBACK(on_script_message), &win);
}

void GtkApp::handle_message(const GtkWin& win, JSCValue* value, WebKitScriptMessageReply* reply) {
  GCharPtr raw_text(jsc_value_to_string(value));
  std::string text = raw_text ? raw_text.get() : "";

  auto pending = std::make_shared<PendingReply>(add_ref(reply), add_ref(jsc_value_get_context(value)));
  std::weak_ptr<App> weak = weak_from_this();
  Responder responder([weak, pending](bool ok, std::string json) {
    auto app = weak.lock();
    if (!app) return;
    // On the UI thread the answer goes out at once, ahead of work the command queued
    // (a close request must not overtake the answer to the call that asked for it).
    if (app->on_ui_thread()) {
      pending->send(ok, std::move(json));
    } else {
      app->post([pending, ok, json = std::move(json)]() mutable { pending->send(ok, std::move(json)); });
    }
  });

  auto message = decode_invoke_message(text);
  if (!message) return responder.reject(message.error());
  std::string page_url;
  {
    std::lock_guard lock(info_mutex_);
    if (auto it = info_.find(win.label); it != info_.end()) page_url = it->second.url;
  }
  const std::string label = win.label;
  const std::uint64_t view_id = win.view_id;
  InvokeRequest request{std::move(message->command), std::move(message->args),
                        CallingWindow{label, view_id, shared_from_this()}, std::move(responder)};
  BuiltinEvents builtins{
      [this, label, view_id](const std::string& event) -> Result<Json> {
        return Json(subscriptions_.add(label, view_id, event));
      },
      [this, view_id](std::uint64_t id) { return subscriptions_.remove(view_id, id); },
  };
  route_invoke(context_, invoke_, std::move(request), page_url, builtins);
}

bool GtkApp::is_listening(const std::string& label, const std::string& event) const {
  return !subscriptions_.targets(event, label).empty();
}

Status GtkApp::dispatch(const std::string& event, const Json& payload, std::optional<std::string> label) {
  if (label && !has_window(*label)) return fail(no_window(*label));
  std::string payload_text = compact_json(payload);
  post([this, event, payload_text, label] {
    for (const auto& target : subscriptions_.targets(event, label)) {
      GtkWin* win = find(target.label);
      if (!win || win->view_id != target.view_id) continue;
      std::string script = "window.__VELLUMRY_DISPATCH__&&window.__VELLUMRY_DISPATCH__(" + std::to_string(target.id) +
                           "," + compact_json(Json(event)) + "," + payload_text + ")";
      webkit_web_view_evaluate_javascript(win->view.get(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
    }
  });
  return {};
}

}  // namespace vellumry::shell::gtk
