#pragma once
// The GTK + WebKitGTK backend's application object and window record, shared by the
// files that each carry one concern of it: the App operations (gtk_app.cpp), windows and
// their signals (gtk_window.cpp), the page bridge (gtk_bridge.cpp), the scheme server
// (gtk_scheme.cpp), navigation policy (gtk_navigation.cpp) and web contexts with
// automation (gtk_web_context.cpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/posted_call.hpp"
#include "shell/shell.hpp"
#include "shell/subscriptions.hpp"

namespace vellumry::shell::gtk {

class GtkApp;

// One window and its web view. Signal handlers get the record as their data; they are
// disconnected when the window is destroyed, and the record itself is freed only with
// the window object, after its destroy has completed.
struct GtkWin {
  GtkApp* app = nullptr;
  std::string label;
  std::uint64_t view_id = 0;
  GtkWidget* window = nullptr;  // a toplevel: GTK owns it until it is destroyed
  GObjectPtr<WebKitWebView> view;
  GObjectPtr<WebKitUserContentManager> content;
  WindowSpec spec;
  WindowEventHandler handler;
  int width = -1, height = -1, x = 0, y = 0;
  std::string call_token;  // given to the window's pages for posted calls; empty: none
};

// What other threads may ask about a window without waiting for the UI thread.
struct WindowInfo {
  std::uint64_t view_id = 0;
  std::string url;
  bool maximized = false;  // the requested state until the window manager confirms it
  bool visible = false;
  bool minimized = false;
};

std::string no_window(const std::string& label);

class GtkApp final : public App {
 public:
  GtkApp(AppContext context, InvokeHandler invoke);

  const AppContext& context() const override { return context_; }
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;

  Status create_window(WindowSpec spec) override;
  Status set_window_event_handler(const std::string& label, WindowEventHandler handler) override;

  bool has_window(const std::string& label) const override;
  std::vector<std::string> window_labels() const override;
  Result<std::string> current_url(const std::string& label, std::uint64_t view_id) const override;
  Result<bool> is_maximized(const std::string& label) const override;
  Result<bool> is_visible(const std::string& label) const override;
  Result<bool> is_minimized(const std::string& label) const override;

  Status minimize(const std::string& label) override;
  Status unminimize(const std::string& label) override;
  Status maximize(const std::string& label) override;
  Status unmaximize(const std::string& label) override;
  Status show(const std::string& label) override;
  Status hide(const std::string& label) override;
  Status focus(const std::string& label) override;
  Status start_drag(const std::string& label) override;
  Status set_always_on_top(const std::string& label, bool on_top) override;
  Status set_content_size(const std::string& label, std::uint32_t width, std::uint32_t height) override;
  Status move_to(const std::string& label, std::int32_t x, std::int32_t y) override;
  Result<std::vector<ScreenRect>> work_areas() const override;
  Status request_close(const std::string& label) override;
  Status destroy(const std::string& label) override;
  Status load_url(const std::string& label, const std::string& url) override;
  void set_exit_when_no_window(bool exit) { exit_when_no_window_ = exit; }

  Status emit(const std::string& event, const Json& payload) override;
  Status emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  bool is_listening(const std::string& label, const std::string& event) const override;
  void after_input(std::function<void()> then) override;

  void exit(int code) override;

  // Runs the GTK loop until exit. A failed set-up step ends the loop at once, with no
  // run events, and comes back as the error.
  Result<int> run(RunEventHandler handler, SetupStep setup);

  // Called from signal handlers on the UI thread.
  void handle_message(const GtkWin& win, JSCValue* value, WebKitScriptMessageReply* reply);
  void handle_scheme_request(WebKitURISchemeRequest* request);
  void handle_large_call(const GtkWin& win, WebKitUserMessage* message);
  void handle_load(GtkWin& win, WebKitLoadEvent event);
  void handle_page_ended(GtkWin& win);
  void handle_uri_changed(const GtkWin& win);
  void handle_configure(GtkWin& win, GdkEventConfigure* event);
  void handle_state(GtkWin& win, GdkEventWindowState* event);
  void handle_destroy(GtkWin& win);
  // A key press the window's web view did not use, handed back by the engine: answers
  // whether it was an input marker (gtk_input_drain.cpp).
  bool handle_unused_key(GtkWin& win, GdkEventKey* event);
  bool handle_delete(GtkWin& win);  // true: the close was refused
  WebKitWebView* automation_view();
  // A download began: kept when it is a page's own blob, with the destination its window names.
  void start_download(WebKitDownload* download);

 private:
  GtkWin* find(const std::string& label);
  PostedCallWindow posted_call_window(const GtkWin& win);
  Result<bool> read_info(const std::string& label, bool WindowInfo::*field) const;
  void update_info(const std::string& label, const std::function<void(WindowInfo&)>& change);
  Status run_op(const std::string& label, std::function<void(GtkWin&)> op);
  Status dispatch(const std::string& event, const Json& payload, std::optional<std::string> label);
  WindowEventInfo fire(GtkWin& win, WindowEventInfo info);
  void begin_exit(int code);
  WebKitWebContext* context_for(const WindowSpec& spec);

  AppContext context_;
  InvokeHandler invoke_;
  std::thread::id ui_thread_;
  std::map<std::string, std::unique_ptr<GtkWin>> windows_;  // UI thread only
  mutable std::mutex info_mutex_;
  std::map<std::string, WindowInfo> info_;
  std::map<std::string, GObjectPtr<WebKitWebContext>> contexts_;  // by data folder
  Subscriptions subscriptions_;
  std::uint64_t next_view_id_ = 1;
  RunEventHandler on_run_event_;
  bool exiting_ = false;
  bool exit_when_no_window_ = true;
  int exit_code_ = 0;
  std::optional<std::string> setup_failure_;
  bool automation_ = false;
  // The running wait of after_input: the views whose marker has not come back yet.
  struct InputDrain {
    bool running = false;
    std::uint64_t round = 0;
    std::set<std::uint64_t> waiting;
    std::vector<std::function<void()>> then;
  } drain_;
  void send_input_markers(std::uint64_t round);
  void end_input_drain();
};

// Signal wiring kept beside the concern it serves.
void connect_script_messages(GtkWin& win);
// Calls of megabytes from the page's module in the web process (gtk_large_call.cpp).
void connect_large_calls(GtkWin& win);
void connect_resize_edges(GtkWin& win);
void refuse_maximize_when_realized(GtkWin& win);
// Whether the display gives windows global positions (X11; not Wayland).
bool has_global_positions();
// The scale between GTK's logical pixels and physical ones for this window.
int window_scale(const GtkWin& win);
// Runs the task on the UI thread at the given main-loop priority.
void post_at(int priority, std::function<void()> task);
// Presents the window with a time the window manager accepts from a background request.
void present_now(GtkWindow* window);
void connect_navigation(GtkWin& win);
// Catches the input markers the engine hands back to the window (gtk_input_drain.cpp).
void connect_input_markers(GtkWin& win);
void connect_engine_menu(GtkWin& win);
void connect_file_chooser(GtkWin& win);
void connect_downloads(WebKitWebContext* context, GtkApp* app);
void enable_spell_checking(WebKitWebContext* context);

// The scheme server's answers (gtk_scheme.cpp): a string handed to GLib without a copy,
// and a request finished with a status and a body.
GBytesPtr bytes_of(std::string body);
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const char* mime_type, std::string body);
// A fresh random token for a window's posted calls; empty when no randomness is to be had.
std::string new_call_token();
// The script that hands the token to the core script, run just before it.
std::string call_token_script(const std::string& token);

}  // namespace vellumry::shell::gtk
