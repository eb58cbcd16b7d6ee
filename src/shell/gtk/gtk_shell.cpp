#include "shell/gtk/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "assets/asset_table.hpp"
#include "assets/ico.hpp"
#include "common/url.hpp"
#include "shell/core_script.hpp"
#include "shell/subscriptions.hpp"

namespace vellumry::shell {
namespace {

std::string no_window(const std::string& label) { return "The window \"" + label + "\" does not exist."; }

class GtkApp;

struct GtkWin {
  GtkApp* app = nullptr;
  std::string label;
  std::uint64_t view_id = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowSpec spec;
  WindowEventHandler handler;
  int width = -1, height = -1, x = 0, y = 0;
};

// What other threads may ask about a window without waiting for the UI thread.
struct WindowInfo {
  std::uint64_t view_id = 0;
  std::string url;
  bool maximized = false;  // the requested state until the window manager confirms it
  bool visible = false;
  bool minimized = false;
};

std::optional<int> debugging_port(const std::optional<std::string>& browser_args) {
  if (!browser_args) return std::nullopt;
  static constexpr std::string_view kSwitch = "--remote-debugging-port=";
  auto at = browser_args->find(kSwitch);
  if (at == std::string::npos) return std::nullopt;
  int port = std::atoi(browser_args->c_str() + at + kSwitch.size());
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

class GtkApp final : public App {
 public:
  GtkApp(AppContext context, InvokeHandler invoke)
      : context_(std::move(context)),
        invoke_(std::move(invoke)),
        ui_thread_(std::this_thread::get_id()) {}

  const AppContext& context() const override { return context_; }
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }

  void post(std::function<void()> task) override {
    auto* heap = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  Status create_window(WindowSpec spec) override;

  Status set_window_event_handler(const std::string& label, WindowEventHandler handler) override {
    GtkWin* win = find(label);
    if (!win) return fail(no_window(label));
    win->handler = std::move(handler);
    return {};
  }

  bool has_window(const std::string& label) const override {
    std::lock_guard lock(info_mutex_);
    return info_.contains(label);
  }

  std::vector<std::string> window_labels() const override {
    std::lock_guard lock(info_mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, _] : info_) labels.push_back(label);
    return labels;
  }

  Result<std::string> current_url(const std::string& label, std::uint64_t view_id) const override {
    std::lock_guard lock(info_mutex_);
    auto it = info_.find(label);
    if (it == info_.end() || (view_id != 0 && it->second.view_id != view_id)) return fail(no_window(label));
    if (it->second.url.empty()) return fail("The page address of \"" + label + "\" cannot be read.");
    return it->second.url;
  }

  Result<bool> is_maximized(const std::string& label) const override {
    return read_info(label, [](const WindowInfo& i) { return i.maximized; });
  }
  Result<bool> is_visible(const std::string& label) const override {
    return read_info(label, [](const WindowInfo& i) { return i.visible; });
  }
  Result<bool> is_minimized(const std::string& label) const override {
    return read_info(label, [](const WindowInfo& i) { return i.minimized; });
  }

  Status minimize(const std::string& label) override {
    return run_op(label, [](GtkWin& w) { gtk_window_iconify(GTK_WINDOW(w.window)); });
  }
  Status unminimize(const std::string& label) override {
    return run_op(label, [](GtkWin& w) { gtk_window_deiconify(GTK_WINDOW(w.window)); });
  }
  Status maximize(const std::string& label) override {
    update_info(label, [](WindowInfo& i) { i.maximized = true; });
    return run_op(label, [](GtkWin& w) { gtk_window_maximize(GTK_WINDOW(w.window)); });
  }
  Status unmaximize(const std::string& label) override {
    update_info(label, [](WindowInfo& i) { i.maximized = false; });
    return run_op(label, [](GtkWin& w) { gtk_window_unmaximize(GTK_WINDOW(w.window)); });
  }
  Status show(const std::string& label) override {
    update_info(label, [](WindowInfo& i) { i.visible = true; });
    return run_op(label, [](GtkWin& w) { gtk_widget_show(w.window); });
  }
  Status hide(const std::string& label) override {
    update_info(label, [](WindowInfo& i) { i.visible = false; });
    return run_op(label, [](GtkWin& w) { gtk_widget_hide(w.window); });
  }
  Status focus(const std::string& label) override {
    return run_op(label, [](GtkWin& w) {
      // Presenting a hidden window would show it; a hidden window only takes focus.
      if (gtk_widget_get_visible(w.window)) {
        gtk_window_present(GTK_WINDOW(w.window));
      } else {
        gtk_widget_grab_focus(GTK_WIDGET(w.view));
      }
    });
  }
  Status start_drag(const std::string& label) override {
    return run_op(label, [](GtkWin& w) {
      GdkWindow* surface = gtk_widget_get_window(w.window);
      GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (!surface || !pointer) return;
      GdkModifierType mask{};
      gdk_device_get_state(pointer, surface, nullptr, &mask);
      if (!(mask & GDK_BUTTON1_MASK)) return;  // the press is already over: no drag
      gint x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(GTK_WINDOW(w.window), 1, x, y, gtk_get_current_event_time());
    });
  }
  Status set_always_on_top(const std::string& label, bool on_top) override {
    return run_op(label, [on_top](GtkWin& w) { gtk_window_set_keep_above(GTK_WINDOW(w.window), on_top); });
  }
  Status request_close(const std::string& label) override {
    if (!has_window(label)) return fail(no_window(label));
    // Always queued: the close request must not run inside the caller's own call.
    post([this, label] {
      GtkWin* w = find(label);
      if (!w) return;
      if (gtk_widget_get_realized(w->window)) {
        gtk_window_close(GTK_WINDOW(w->window));
        return;
      }
      // A window never shown (test mode) gets no delete event from GTK: raise the close
      // request ourselves, then destroy it as GTK would.
      fire(*w, WindowEvent::CloseRequested);
      if (GtkWin* still = find(label)) gtk_widget_destroy(still->window);
    });
    return {};
  }
  Status destroy(const std::string& label) override {
    if (!has_window(label)) return fail(no_window(label));
    post([this, label] {
      if (GtkWin* w = find(label)) gtk_widget_destroy(w->window);
    });
    return {};
  }

  Status emit(const std::string& event, const Json& payload) override { return dispatch(event, payload, {}); }
  Status emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    return dispatch(event, payload, label);
  }

  void exit(int code) override {
    post([this, code] { begin_exit(code); });
  }

  int run(RunEventHandler handler, SetupStep setup) {
    on_run_event_ = std::move(handler);
    post([this, setup = std::move(setup)] {
      if (setup) {
        auto done = setup(shared_from_this());
        if (!done) {
          std::fprintf(stderr, "Vellumry could not open its window: %s\n", done.error().c_str());
          std::fflush(stderr);
          _exit(101);
        }
      }
      if (on_run_event_) on_run_event_({RunEventKind::Ready});
      if (windows_.empty()) begin_exit(0);
    });
    gtk_main();
    return exit_code_;
  }

  // Signal handlers.
  void handle_message(GtkWin& win, JSCValue* value, WebKitScriptMessageReply* reply);
  void handle_scheme_request(WebKitURISchemeRequest* request);
  gboolean handle_policy(GtkWin& win, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void handle_load(GtkWin& win, WebKitLoadEvent event);
  void handle_uri_changed(GtkWin& win);
  void handle_configure(GtkWin& win, GdkEventConfigure* event);
  void handle_state(GtkWin& win, GdkEventWindowState* event);
  void handle_destroy(GtkWin& win);
  WebKitWebView* automation_view();

 private:
  GtkWin* find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
  }

  template <typename F>
  Result<bool> read_info(const std::string& label, F field) const {
    std::lock_guard lock(info_mutex_);
    auto it = info_.find(label);
    if (it == info_.end()) return fail(no_window(label));
    return field(it->second);
  }

  template <typename F>
  void update_info(const std::string& label, F change) {
    std::lock_guard lock(info_mutex_);
    if (auto it = info_.find(label); it != info_.end()) change(it->second);
  }

  Status run_op(const std::string& label, std::function<void(GtkWin&)> op) {
    if (on_ui_thread()) {
      GtkWin* win = find(label);
      if (!win) return fail(no_window(label));
      op(*win);
      return {};
    }
    if (!has_window(label)) return fail(no_window(label));
    post([this, label, op = std::move(op)] {
      if (GtkWin* win = find(label)) op(*win);
    });
    return {};
  }

  Status dispatch(const std::string& event, const Json& payload, std::optional<std::string> label) {
    if (label && !has_window(*label)) return fail(no_window(*label));
    std::string payload_text = compact_json(payload);
    post([this, event, payload_text, label] {
      for (const auto& target : subscriptions_.targets(event, label)) {
        GtkWin* win = find(target.label);
        if (!win || win->view_id != target.view_id) continue;
        std::string script = "window.__VELLUMRY_DISPATCH__&&window.__VELLUMRY_DISPATCH__(" +
                             std::to_string(target.id) + "," + compact_json(Json(event)) + "," + payload_text +
                             ")";
        webkit_web_view_evaluate_javascript(win->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
      }
    });
    return {};
  }

  void fire(GtkWin& win, WindowEvent event) {
    if (win.handler) {
      auto handler = win.handler;  // the handler may destroy the window
      handler(event);
    }
  }

  void begin_exit(int code) {
    if (exiting_) return;
    exiting_ = true;
    exit_code_ = code;
    if (on_run_event_) {
      on_run_event_({RunEventKind::ExitRequested, code});
      on_run_event_({RunEventKind::Exit, code});
    }
    gtk_main_quit();
  }

  WebKitWebContext* context_for(const WindowSpec& spec);

  AppContext context_;
  InvokeHandler invoke_;
  std::thread::id ui_thread_;
  std::map<std::string, std::unique_ptr<GtkWin>> windows_;  // UI thread only
  mutable std::mutex info_mutex_;
  std::map<std::string, WindowInfo> info_;
  std::map<std::string, WebKitWebContext*> contexts_;
  Subscriptions subscriptions_;
  std::uint64_t next_view_id_ = 1;
  RunEventHandler on_run_event_;
  bool exiting_ = false;
  int exit_code_ = 0;
  bool automation_ = false;
};

// --- signal trampolines -------------------------------------------------------------

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_message(*win, value, reply);
  return TRUE;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<GtkApp*>(data)->handle_scheme_request(request);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  return win->app->handle_policy(*win, decision, type);
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // A pop-up that bypassed the policy decision still never becomes a window.
  auto* win = static_cast<GtkWin*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && win->spec.on_new_window) win->spec.on_new_window(uri);
  return nullptr;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_load(*win, event);
}

void on_uri_changed(GObject*, GParamSpec*, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_uri_changed(*win);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_configure(*win, event);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_state(*win, event);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  if (win->handler) {
    auto handler = win->handler;
    handler(WindowEvent::CloseRequested);
  }
  return FALSE;  // closing is never prevented
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_destroy(*win);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<GtkApp*>(data)->automation_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Vellumry");
  webkit_application_info_set_version(info, 0, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// --- GtkApp ------------------------------------------------------------------------

WebKitWebContext* GtkApp::context_for(const WindowSpec& spec) {
  const std::string key = spec.data_dir.string();
  if (auto it = contexts_.find(key); it != contexts_.end()) return it->second;

  if (auto port = debugging_port(spec.browser_args); port && !automation_) {
    // The driver starts us with its own inspector address; keep it when present.
    if (!g_getenv("WEBKIT_INSPECTOR_SERVER")) {
      std::string address = "127.0.0.1:" + std::to_string(*port);
      g_setenv("WEBKIT_INSPECTOR_SERVER", address.c_str(), TRUE);
    }
    automation_ = true;
  }

  std::string data = (spec.data_dir / "data").string();
  std::string cache = (spec.data_dir / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  webkit_web_context_register_uri_scheme(web_context, context_.scheme.c_str(), on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, context_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context_.scheme.c_str());

  if (automation_ && debugging_port(spec.browser_args)) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  contexts_.emplace(key, web_context);
  return web_context;
}

WebKitWebView* GtkApp::automation_view() {
  GtkWin* main = find("main");
  return main ? main->view : nullptr;
}

Status GtkApp::create_window(WindowSpec spec) {
  if (!on_ui_thread()) return fail("Windows are created on the UI thread.");
  if (find(spec.label)) return fail("A window labelled \"" + spec.label + "\" already exists.");

  auto win = std::make_unique<GtkWin>();
  win->app = this;
  win->label = spec.label;
  win->view_id = next_view_id_++;

  WebKitWebContext* web_context = context_for(spec);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto add_script = [&](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  };
  for (const auto& source : context_.global_scripts) add_script(source);
  for (const auto& source : spec.init_scripts) add_script(source);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandlerName, nullptr);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
                   G_CALLBACK(on_script_message), win.get());

  const bool controlled = automation_ && spec.label == "main";
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            controlled ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, automation_);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, spec.console_to_stdout);
  win->view = view;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  win->window = window;
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
  if (spec.min_size || spec.max_size) {
    GdkGeometry hints{};
    int mask = 0;
    if (spec.min_size) {
      hints.min_width = spec.min_size->first;
      hints.min_height = spec.min_size->second;
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (spec.max_size) {
      hints.max_width = spec.max_size->first;
      hints.max_height = spec.max_size->second;
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  gtk_window_set_decorated(GTK_WINDOW(window), spec.decorations);
  gtk_window_set_resizable(GTK_WINDOW(window), spec.resizable);
  gtk_window_set_keep_above(GTK_WINDOW(window), spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), spec.skip_taskbar);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), spec.focused);
  if (spec.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));

  GtkWin* raw = win.get();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  g_signal_connect(view, "create", G_CALLBACK(on_create), raw);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), raw);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), raw);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), raw);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), raw);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);

  std::string url = spec.url;
  if (!parse_url(url)) url = context_.scheme + "://" + context_.entry_host + "/" + url;
  {
    std::lock_guard lock(info_mutex_);
    info_[spec.label] = WindowInfo{raw->view_id, "", false, spec.visible, false};
  }
  const std::string label = spec.label;
  const bool visible = spec.visible;
  win->spec = std::move(spec);
  windows_.emplace(label, std::move(win));

  if (visible) gtk_widget_show(window);
  if (visible && raw->spec.focused) gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(view, url.c_str());
  return {};
}

void GtkApp::handle_message(GtkWin& win, JSCValue* value, WebKitScriptMessageReply* reply) {
  char* raw_text = jsc_value_to_string(value);
  std::string text = raw_text ? raw_text : "";
  g_free(raw_text);

  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  std::weak_ptr<App> weak = weak_from_this();
  Responder responder([weak, reply, js](bool ok, std::string json) {
    auto app = weak.lock();
    auto finish = [reply, js, ok, json = std::move(json)] {
      std::string message = (ok ? "1" : "0") + json;
      JSCValue* answer = jsc_value_new_string(js, message.c_str());
      webkit_script_message_reply_return_value(reply, answer);
      g_object_unref(answer);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    if (!app) return;
    // On the UI thread the answer goes out at once, ahead of work the command queued
    // (a close request must not overtake the answer to the call that asked for it).
    if (app->on_ui_thread()) {
      finish();
    } else {
      app->post(std::move(finish));
    }
  });

  auto message = parse_json(text);
  std::string command = message ? string_member(*message, "cmd").value_or("") : "";
  std::optional<Json> args;
  if (message && !member(*message, "raw")) {
    const Json* given = member(*message, "args");
    args = given ? *given : Json::object();
  }
  std::string page_url;
  {
    std::lock_guard lock(info_mutex_);
    if (auto it = info_.find(win.label); it != info_.end()) page_url = it->second.url;
  }
  const std::string label = win.label;
  const std::uint64_t view_id = win.view_id;
  InvokeRequest request{command, std::move(args), CallingWindow{label, view_id, shared_from_this()},
                        std::move(responder)};
  BuiltinEvents builtins{
      [this, label, view_id](const std::string& event) -> Result<Json> {
        return Json(subscriptions_.add(label, view_id, event));
      },
      [this, view_id](std::uint64_t id) { return subscriptions_.remove(view_id, id); },
  };
  route_invoke(context_, invoke_, std::move(request), page_url, builtins);
}

void GtkApp::handle_scheme_request(WebKitURISchemeRequest* request) {
  auto url = parse_url(webkit_uri_scheme_request_get_uri(request));
  const assets::EmbeddedAsset* asset = nullptr;
  Result<std::string> body = fail("Not found.");
  if (url && url->host == context_.entry_host && context_.assets) {
    std::string key = url->path.empty() || url->path == "/" ? "/index.html" : url->path;
    asset = context_.assets->find(key);
    if (asset) body = context_.assets->read(key);
  }
  if (!asset || !body) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found.");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes_owner = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(bytes_owner->data(), bytes_owner->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); },
                                             bytes_owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  std::string mime(asset->mime_type);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean GtkApp::handle_policy(GtkWin& win, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string target = request ? webkit_uri_request_get_uri(request) : "";

  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (win.spec.on_new_window) win.spec.on_new_window(target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // A fragment change inside the shown document is no new document: the hook is not asked.
  const char* current = webkit_web_view_get_uri(win.view);
  auto from = current ? parse_url(current) : std::nullopt;
  auto to = parse_url(target);
  if (from && to && !to->fragment.empty() &&
      webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD &&
      from->without_fragment() == to->without_fragment()) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  bool allow = win.spec.on_navigation ? win.spec.on_navigation(target) : true;
  if (allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void GtkApp::handle_load(GtkWin& win, WebKitLoadEvent event) {
  const char* uri = webkit_web_view_get_uri(win.view);
  std::string url = uri ? uri : "";
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      if (win.spec.on_page_load) win.spec.on_page_load(PageLoad::Started, url);
      break;
    case WEBKIT_LOAD_COMMITTED:
      // A new document: the old page's subscriptions went with it.
      subscriptions_.remove_view(win.view_id);
      handle_uri_changed(win);
      break;
    case WEBKIT_LOAD_FINISHED:
      if (win.spec.on_page_load) win.spec.on_page_load(PageLoad::Finished, url);
      break;
    default:
      break;
  }
}

void GtkApp::handle_uri_changed(GtkWin& win) {
  const char* uri = webkit_web_view_get_uri(win.view);
  update_info(win.label, [&](WindowInfo& info) { info.url = uri ? uri : ""; });
}

void GtkApp::handle_configure(GtkWin& win, GdkEventConfigure* event) {
  const bool resized = event->width != win.width || event->height != win.height;
  const bool moved = event->x != win.x || event->y != win.y;
  win.width = event->width;
  win.height = event->height;
  win.x = event->x;
  win.y = event->y;
  if (resized) fire(win, WindowEvent::Resized);
  if (moved) fire(win, WindowEvent::Moved);
}

void GtkApp::handle_state(GtkWin& win, GdkEventWindowState* event) {
  const bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  const bool minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  const bool withdrawn = event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN;
  update_info(win.label, [&](WindowInfo& info) {
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) info.maximized = maximized;
    info.minimized = minimized;
    if (event->changed_mask & GDK_WINDOW_STATE_WITHDRAWN) info.visible = !withdrawn;
  });
  if (event->changed_mask & GDK_WINDOW_STATE_FOCUSED) fire(win, WindowEvent::Focused);
}

void GtkApp::handle_destroy(GtkWin& win) {
  const std::string label = win.label;
  fire(win, WindowEvent::Destroyed);
  subscriptions_.remove_view(win.view_id);
  {
    std::lock_guard lock(info_mutex_);
    info_.erase(label);
  }
  windows_.erase(label);  // `win` is gone from here on
  if (windows_.empty()) begin_exit(0);
}

class GtkShell final : public Shell {
 public:
  GtkShell(std::shared_ptr<GtkApp> app, SetupStep setup) : app_(std::move(app)), setup_(std::move(setup)) {}
  std::shared_ptr<App> app() override { return app_; }
  int run(RunEventHandler on_run_event) override { return app_->run(std::move(on_run_event), std::move(setup_)); }

 private:
  std::shared_ptr<GtkApp> app_;
  SetupStep setup_;
};

void load_default_icon(const AppContext& context) {
  if (!context.default_window_icon) return;
  // The .ico holds PNG images, which GdkPixbuf's ICO loader refuses: load the PNG inside.
  auto png = assets::png_from_ico(*context.default_window_icon, 256);
  GError* error = nullptr;
  if (png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
    if (loader) {
      if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), &error) &&
          gdk_pixbuf_loader_close(loader, &error)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(icon);
      }
      g_object_unref(loader);
    }
  }
  if (!png) std::fprintf(stderr, "warning: the window icon could not be loaded: %s\n", png.error().c_str());
  if (error) {
    std::fprintf(stderr, "warning: the window icon could not be loaded: %s\n", error->message);
    g_error_free(error);
  }
}

}  // namespace

Result<std::unique_ptr<Shell>> build_gtk_shell(ShellConfig config) {
  gdk_set_program_class(config.context.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("no display is available");
  load_default_icon(config.context);
  auto app = std::make_shared<GtkApp>(std::move(config.context), std::move(config.invoke_handler));
  return std::unique_ptr<Shell>(new GtkShell(std::move(app), std::move(config.setup)));
}

bool webview_runtime_available() {
  // The reply-capable script message handlers this program needs arrived in 2.40.
  return webkit_get_major_version() > 2 || (webkit_get_major_version() == 2 && webkit_get_minor_version() >= 40);
}

}  // namespace vellumry::shell
