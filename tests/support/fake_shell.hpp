#pragma once
// An in-memory shell with the real one's interface, for tests without a display.
// Everything runs on the test's thread, which plays the UI thread; posted work is
// queued until drain() so tests see exactly what a handler asked for.
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <variant>

#include "shell/posted_call.hpp"
#include "shell/shell.hpp"
#include "shell/subscriptions.hpp"

namespace vellumry::shell {

struct FakeWindow {
  WindowSpec spec;
  std::uint64_t view_id = 0;
  std::string url;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool always_on_top = false;
  int drags = 0;
  std::optional<std::pair<std::int32_t, std::int32_t>> position;  // physical pixels
  std::pair<std::uint32_t, std::uint32_t> content_size{0, 0};     // physical pixels
  WindowEventHandler on_event;
};

struct EmittedEvent {
  std::optional<std::string> label;  // absent: to every page
  std::string event;
  Json payload;
};

struct InvokeOutcome {
  bool ok = false;
  Json value;  // the resolved value, or the rejection value
};

class FakeApp final : public App {
 public:
  FakeApp(AppContext context, InvokeHandler handler);

  const AppContext& context() const override { return context_; }
  bool on_ui_thread() const override;
  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  // No keys are ever waiting for a fake window's page.
  void after_input(std::function<void()> then) override { then(); }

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
  Status emit(const std::string& event, const Json& payload) override;
  Status emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  bool is_listening(const std::string& label, const std::string& event) const override;
  void exit(int code) override;

  // Test controls.
  // Sends a page call from the window's current page; answered when the responder fires.
  std::future<InvokeOutcome> invoke(const std::string& label, const std::string& command, Json args = Json::object());
  // Posts a call from the window's current page, as the engine hands one over (the token
  // its pages were given is call_token(label)); answers the transport's refusal, or the
  // call's answer once the responder fires.
  std::variant<PostedCallRefusal, std::future<InvokeOutcome>> post_call(const std::string& label, PostedCall call);
  // The token a window whose spec has a posted-call cap gives its pages; empty otherwise.
  std::string call_token(const std::string& label) const;
  // Runs the navigation hook; on allow, the page changes and its load hooks run.
  bool navigate(const std::string& label, const std::string& url);
  // Shows a page without asking the hook (what a page's own script could do to its URL).
  void set_url(const std::string& label, const std::string& url);
  void drain();  // runs posted work until none is left
  // Runs the work posted with a delay as if the delay had passed, then drains.
  void run_delayed();
  // What the window system would report: a state change, or a window event with its
  // geometry, delivered to the window's handler.
  void set_minimized(const std::string& label, bool minimized);
  WindowEventInfo send_window_event(const std::string& label, WindowEventInfo info);
  std::optional<FakeWindow> window(const std::string& label) const;
  std::vector<EmittedEvent> emitted() const;
  std::vector<std::string> log() const;  // window operations in order, "op label"
  std::optional<int> exit_code() const;
  Subscriptions& subscriptions() { return subscriptions_; }
  // Every later call of the window operation `op` ("maximize", "drag", "is_maximized", ...,
  // as named in log()) fails with `text`.
  void fail_operation(const std::string& op, std::string text);

 private:
  Status with_window(const std::string& label, const char* op, const std::function<void(FakeWindow&)>& change);
  WindowEventInfo dispatch_event(const std::string& label, WindowEventInfo info);

  AppContext context_;
  InvokeHandler handler_;
  std::thread::id ui_thread_;
  mutable std::recursive_mutex mutex_;
  std::map<std::string, FakeWindow> windows_;
  std::deque<std::function<void()>> posted_;
  std::vector<std::function<void()>> delayed_;
  std::vector<ScreenRect> work_areas_{{0, 0, 1600, 1000}};
  std::vector<EmittedEvent> emitted_;
  std::vector<std::string> log_;
  std::optional<int> exit_code_;
  std::map<std::string, std::string> failing_;
  std::uint64_t next_view_id_ = 1;
  Subscriptions subscriptions_;
};

class FakeShell final : public Shell {
 public:
  explicit FakeShell(ShellConfig config);
  std::shared_ptr<App> app() override { return app_; }
  std::shared_ptr<FakeApp> fake() { return app_; }
  // Runs the setup step and the Ready event, then returns; finish() delivers the exit.
  Result<int> run(RunEventHandler on_run_event) override;
  void finish();

 private:
  SetupStep setup_;
  RunEventHandler on_run_event_;
  std::shared_ptr<FakeApp> app_;
};

}  // namespace vellumry::shell
