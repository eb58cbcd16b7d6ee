// Windows: creation of the GtkWindow and its web view, the window and load signals, and
// the end of a window's record once it is destroyed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "common/url.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace vellumry::shell::gtk {
namespace {

constexpr const char* kRecordKey = "vellumry-window-record";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_load(*win, event);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_page_ended(*win);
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
  // A window that is not closable (the update progress window) only reports the request.
  const bool refused = win->app->handle_delete(*win);
  return refused || !win->spec.closable ? TRUE : FALSE;
}

// The engine asks to close the view (a script's window.close(), an automation session's
// close): the same close request as the window manager's.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  (void)win->app->request_close(win->label);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_destroy(*win);
}

void set_size_limits(GtkWindow* window, const WindowSpec& spec) {
  if (!spec.min_size && !spec.max_size) return;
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
  gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

GObjectPtr<WebKitUserContentManager> page_scripts(const std::string& call_token,
                                                  const std::vector<std::string>& global_scripts) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  auto add_script = [&](const std::string& source) {
    UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
  };
  // Scripts run in the order added: the token is there when the core script starts.
  if (!call_token.empty()) add_script(call_token_script(call_token));
  for (const auto& source : global_scripts) add_script(source);
  return content;
}

}  // namespace

Status GtkApp::create_window(WindowSpec spec) {
  if (!on_ui_thread()) return fail("Windows are created on the UI thread.");
  if (find(spec.label)) return fail("A window labelled \"" + spec.label + "\" already exists.");

  auto win = std::make_unique<GtkWin>();
  win->app = this;
  win->label = spec.label;
  win->view_id = next_view_id_++;

  WebKitWebContext* web_context = context_for(spec);
  // Only a window whose pages may post calls is given a token to post them with.
  if (spec.posted_call_cap > 0) win->call_token = new_call_token();
  win->content = page_scripts(win->call_token, context_.global_scripts);
  connect_script_messages(*win);

  const bool controlled = automation_ && spec.automation;
  win->view = sink_ref(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", win->content.get(),
                   "is-controlled-by-automation", controlled ? TRUE : FALSE, nullptr)));
  WebKitWebView* view = win->view.get();
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, automation_);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, spec.console_to_stdout);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  win->window = window;
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
  set_size_limits(GTK_WINDOW(window), spec);
  gtk_window_set_decorated(GTK_WINDOW(window), spec.decorations);
  gtk_window_set_resizable(GTK_WINDOW(window), spec.resizable);
  gtk_window_set_keep_above(GTK_WINDOW(window), spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), spec.skip_taskbar);
  gtk_window_set_focus_on_map(GTK_WINDOW(window), spec.focused);
  if (spec.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (!spec.closable) {
    gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // GTK sizes a window the user cannot resize from its content's request (at least 200 px
  // high), not from its default size, so the view asks for exactly the window's size.
  if (!spec.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), spec.width, spec.height);
  gtk_widget_show(GTK_WIDGET(view));

  GtkWin* raw = win.get();
  if (!spec.decorations && spec.resizable) connect_resize_edges(*raw);
  if (!spec.maximizable) refuse_maximize_when_realized(*raw);
  connect_navigation(*raw);
  connect_input_markers(*raw);
  connect_engine_menu(*raw);
  connect_file_chooser(*raw);
  connect_large_calls(*raw);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), raw);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), raw);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), raw);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), raw);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), raw);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), raw);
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

void GtkApp::handle_load(GtkWin& win, WebKitLoadEvent event) {
  const char* uri = webkit_web_view_get_uri(win.view.get());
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
    default: break;
  }
}

// The page's web process ended (a crash, or the system took its memory): what the page had
// not saved is gone with it, so no close or reload waits for an answer it cannot give.
void GtkApp::handle_page_ended(GtkWin& win) { subscriptions_.remove_view(win.view_id); }

void GtkApp::handle_uri_changed(const GtkWin& win) {
  const char* uri = webkit_web_view_get_uri(win.view.get());
  update_info(win.label, [&](WindowInfo& info) { info.url = uri ? uri : ""; });
}

void GtkApp::handle_configure(GtkWin& win, GdkEventConfigure* event) {
  // The event's own x and y may be relative to a frame; the window's position is the
  // one gtk_window_move takes back.
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(win.window), &x, &y);
  const bool resized = event->width != win.width || event->height != win.height;
  const bool moved = x != win.x || y != win.y;
  win.width = event->width;
  win.height = event->height;
  win.x = x;
  win.y = y;
  const int scale = window_scale(win);
  if (resized) {
    fire(win, {.kind = WindowEvent::Resized,
               .width = static_cast<std::uint32_t>(std::max(0, event->width) * scale),
               .height = static_cast<std::uint32_t>(std::max(0, event->height) * scale)});
  }
  // Without global positions (Wayland) every window reads as 0,0: report no moves.
  if (moved && has_global_positions()) fire(win, {.kind = WindowEvent::Moved, .x = x * scale, .y = y * scale});
}

bool GtkApp::handle_delete(GtkWin& win) { return fire(win, {.kind = WindowEvent::CloseRequested}).keep_open; }

void GtkApp::handle_state(GtkWin& win, GdkEventWindowState* event) {
  const bool maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  const bool minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  const bool withdrawn = event->new_window_state & GDK_WINDOW_STATE_WITHDRAWN;
  update_info(win.label, [&](WindowInfo& info) {
    if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) info.maximized = maximized;
    info.minimized = minimized;
    if (event->changed_mask & GDK_WINDOW_STATE_WITHDRAWN) info.visible = !withdrawn;
  });
  if (event->changed_mask & GDK_WINDOW_STATE_FOCUSED) fire(win, {.kind = WindowEvent::Focused});
}

// Runs first in the window's destroy, before GTK tears down the web view inside it.
void GtkApp::handle_destroy(GtkWin& win) {
  const std::string label = win.label;
  fire(win, {.kind = WindowEvent::Destroyed});
  subscriptions_.remove_view(win.view_id);
  {
    std::lock_guard lock(info_mutex_);
    info_.erase(label);
  }
  // A window that goes hands back no marker.
  if (drain_.waiting.erase(win.view_id) > 0 && drain_.waiting.empty()) {
    post([this] {
      if (drain_.running && drain_.waiting.empty()) end_input_drain();
    });
  }

  // From here on no signal reaches the record; the window object keeps it until it is
  // finalized, so handlers already running on it finish on live memory.
  g_signal_handlers_disconnect_by_data(win.view.get(), &win);
  g_signal_handlers_disconnect_by_data(win.content.get(), &win);
  g_signal_handlers_disconnect_by_data(win.window, &win);
  if (auto record = windows_.extract(label)) {
    g_object_set_data_full(G_OBJECT(win.window), kRecordKey, record.mapped().release(),
                           [](gpointer data) { delete static_cast<GtkWin*>(data); });
  }

  if (windows_.empty() && exit_when_no_window_) begin_exit(0);
}

}  // namespace vellumry::shell::gtk
