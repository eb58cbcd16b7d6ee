/*
 * Keeps windows as records in a map and lets tests act as both page and window system. Window
 * changes pass through with_window(), which applies scripted failures and logs each success, while
 * closing and destroying are queued as posted tasks and take effect in drain(). Event handlers and
 * page hooks are called with the mutex released, so they may call back into the app. Page calls go
 * through the application's own routing with the window's recorded URL and view id, and come back
 * as futures. FakeShell wraps one such app and plays the run loop's setup, Ready and exit steps
 * around it.
 */
#include "support/fake_shell.hpp"

#include <thread>

#include "common/url.hpp"
#include "shell/admission.hpp"

namespace vellumry::shell {

namespace {
std::string no_window(const std::string& label) { return "The window \"" + label + "\" does not exist."; }
}  // namespace

// The constructing thread becomes the UI thread for good, so create_window() fails when called
// from another one.
FakeApp::FakeApp(AppContext context, InvokeHandler handler)
    : context_(std::move(context)), handler_(std::move(handler)), ui_thread_(std::this_thread::get_id()) {}

bool FakeApp::on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

void FakeApp::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
}

// The delay is dropped: delayed tasks keep the order they were posted in, whatever their delays,
// and wait for run_delayed().
void FakeApp::post_after(std::chrono::milliseconds, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  delayed_.push_back(std::move(task));
}

void FakeApp::run_delayed() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex_);
    // Swapping out the batch means a task that calls post_after() again lands in the next batch,
    // so a timer that rearms itself runs once per run_delayed() instead of looping forever.
    due.swap(delayed_);
  }
  for (auto& task : due) post(std::move(task));
  drain();
}

void FakeApp::drain() {
  for (;;) {
    std::function<void()> task;
    {
      // The lock covers only the queue access. A task may post more work, which this same loop
      // then picks up, or wait for another thread that calls post(), which would deadlock if the
      // lock were still held.
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
  }
}

Status FakeApp::create_window(WindowSpec spec) {
  if (!on_ui_thread()) return fail("Windows are created on the UI thread.");
  // Copied first because spec is moved into the window record below, while the label is still
  // needed as map key and for the hooks.
  std::string label = spec.label;
  {
    std::lock_guard lock(mutex_);
    if (auto failing = failing_.find("create"); failing != failing_.end()) return fail(failing->second);
    if (windows_.contains(label)) return fail("A window labelled \"" + label + "\" already exists.");
    FakeWindow window;
    window.view_id = next_view_id_++;
    window.visible = spec.visible;
    window.focused = spec.focused;
    window.always_on_top = spec.always_on_top;
    auto parsed = parse_url(spec.url);
    window.url = parsed ? spec.url : context_.scheme + "://" + context_.entry_host + "/" + spec.url;
    window.spec = std::move(spec);
    windows_.emplace(label, std::move(window));
    log_.push_back("create " + label);
  }
  // The hooks run on a copy, outside the lock. A navigation hook that refuses the first page still
  // leaves a created window and a success status; only the page-load hooks are skipped.
  auto w = window(label);
  if (w->spec.on_navigation && !w->spec.on_navigation(w->url)) return {};
  if (w->spec.on_page_load) {
    w->spec.on_page_load(PageLoad::Started, w->url);
    w->spec.on_page_load(PageLoad::Finished, w->url);
  }
  return {};
}

Status FakeApp::set_window_event_handler(const std::string& label, WindowEventHandler handler) {
  return with_window(label, "handler", [&](FakeWindow& w) { w.on_event = std::move(handler); });
}

bool FakeApp::has_window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

std::vector<std::string> FakeApp::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  labels.reserve(windows_.size());
  for (const auto& [label, _] : windows_) labels.push_back(label);
  return labels;
}

// View ids start at 1, so 0 is free to mean whichever view the label has now. Another id must
// match the current view, so a caller holding the id of a destroyed window fails even if the label
// has been reused.
Result<std::string> FakeApp::current_url(const std::string& label, std::uint64_t view_id) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end() || (view_id != 0 && it->second.view_id != view_id)) return fail(no_window(label));
  return it->second.url;
}

Result<bool> FakeApp::is_maximized(const std::string& label) const {
  {
    std::lock_guard lock(mutex_);
    if (auto it = failing_.find("is_maximized"); it != failing_.end()) return fail(it->second);
  }
  auto w = window(label);
  if (!w) return fail(no_window(label));
  return w->maximized;
}
Result<bool> FakeApp::is_visible(const std::string& label) const {
  auto w = window(label);
  if (!w) return fail(no_window(label));
  return w->visible;
}
Result<bool> FakeApp::is_minimized(const std::string& label) const {
  auto w = window(label);
  if (!w) return fail(no_window(label));
  return w->minimized;
}

// A scripted failure is checked before the label, so it wins even for a window that does not
// exist. Neither kind of failure changes the window or reaches the log. The change runs under the
// lock and should stay a plain field update.
Status FakeApp::with_window(const std::string& label, const char* op, const std::function<void(FakeWindow&)>& change) {
  std::lock_guard lock(mutex_);
  if (auto failing = failing_.find(op); failing != failing_.end()) return fail(failing->second);
  auto it = windows_.find(label);
  if (it == windows_.end()) return fail(no_window(label));
  change(it->second);
  log_.push_back(std::string(op) + " " + label);
  return {};
}

WindowEventInfo FakeApp::dispatch_event(const std::string& label, WindowEventInfo info) {
  // The handler is copied out so it can be called without the lock and stays valid if the window
  // goes away meanwhile. The info is returned after the call so that request_close() can read
  // keep_open from it; with no window or no handler it comes back as passed in.
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it != windows_.end()) handler = it->second.on_event;
  }
  if (handler) handler(info);
  return info;
}

WindowEventInfo FakeApp::send_window_event(const std::string& label, WindowEventInfo info) {
  return dispatch_event(label, info);
}

// Changes the state silently: unlike minimize(), it writes no log entry and ignores scripted
// failures and unknown labels.
void FakeApp::set_minimized(const std::string& label, bool minimized) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(label); it != windows_.end()) it->second.minimized = minimized;
}

Status FakeApp::set_content_size(const std::string& label, std::uint32_t width, std::uint32_t height) {
  return with_window(label, "size", [&](FakeWindow& w) { w.content_size = {width, height}; });
}

Status FakeApp::move_to(const std::string& label, std::int32_t x, std::int32_t y) {
  return with_window(label, "move", [&](FakeWindow& w) { w.position = std::pair{x, y}; });
}

Result<std::vector<ScreenRect>> FakeApp::work_areas() const {
  std::lock_guard lock(mutex_);
  if (auto failing = failing_.find("work_areas"); failing != failing_.end()) return fail(failing->second);
  return work_areas_;
}

Status FakeApp::minimize(const std::string& label) {
  return with_window(label, "minimize", [](FakeWindow& w) { w.minimized = true; });
}
Status FakeApp::unminimize(const std::string& label) {
  return with_window(label, "unminimize", [](FakeWindow& w) { w.minimized = false; });
}
Status FakeApp::maximize(const std::string& label) {
  auto done = with_window(label, "maximize", [](FakeWindow& w) { w.maximized = true; });
  // Sent after the change is stored and the lock released, so a handler that asks is_maximized()
  // sees the new state. A failed operation sends no event.
  if (done) dispatch_event(label, {.kind = WindowEvent::Resized});
  return done;
}
Status FakeApp::unmaximize(const std::string& label) {
  auto done = with_window(label, "unmaximize", [](FakeWindow& w) { w.maximized = false; });
  if (done) dispatch_event(label, {.kind = WindowEvent::Resized});
  return done;
}
Status FakeApp::load_url(const std::string& label, const std::string& url) {
  return with_window(label, "load_url", [&](FakeWindow& w) { w.url = url; });
}

Status FakeApp::show(const std::string& label) {
  return with_window(label, "show", [](FakeWindow& w) { w.visible = true; });
}
Status FakeApp::hide(const std::string& label) {
  return with_window(label, "hide", [](FakeWindow& w) { w.visible = false; });
}
Status FakeApp::focus(const std::string& label) {
  return with_window(label, "focus", [](FakeWindow& w) { w.focused = true; });
}
Status FakeApp::start_drag(const std::string& label) {
  return with_window(label, "drag", [](FakeWindow& w) { ++w.drags; });
}
Status FakeApp::set_always_on_top(const std::string& label, bool on_top) {
  return with_window(label, "on_top", [&](FakeWindow& w) { w.always_on_top = on_top; });
}

Status FakeApp::request_close(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    if (auto failing = failing_.find("close"); failing != failing_.end()) return fail(failing->second);
  }
  if (!has_window(label)) return fail(no_window(label));
  // The handler gets its say only when the queue is drained. If it does not keep the window open
  // and the spec is closable, destroy() posts a second task, which the same drain() also runs. The
  // window is looked up again since it may be gone by then.
  post([this, label] {
    if (dispatch_event(label, {.kind = WindowEvent::CloseRequested}).keep_open) return;
    auto closing = window(label);
    if (closing && closing->spec.closable) (void)destroy(label);
  });
  std::lock_guard lock(mutex_);
  // Logged at the time of the request, so "close main" appears even when the handler later keeps
  // the window open.
  log_.push_back("close " + label);
  return {};
}

Status FakeApp::destroy(const std::string& label) {
  if (!has_window(label)) return fail(no_window(label));
  // The window stays in the map until the task runs, and is still there while its handler receives
  // Destroyed.
  post([this, label] {
    dispatch_event(label, {.kind = WindowEvent::Destroyed});
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    // Two destroy() calls before a drain both succeed and queue a task each; the second one finds
    // no window and stops here.
    if (it == windows_.end()) return;
    subscriptions_.remove_view(it->second.view_id);
    windows_.erase(it);
  });
  std::lock_guard lock(mutex_);
  log_.push_back("destroy " + label);
  return {};
}

// Events are only recorded for emitted(); nothing is delivered to a page, and whether one is
// listening is not checked.
Status FakeApp::emit(const std::string& event, const Json& payload) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({std::nullopt, event, payload});
  return {};
}

Status FakeApp::emit_to(const std::string& label, const std::string& event, const Json& payload) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({label, event, payload});
  return {};
}

bool FakeApp::is_listening(const std::string& label, const std::string& event) const {
  return !subscriptions_.targets(event, label).empty();
}

void FakeApp::exit(int code) {
  std::lock_guard lock(mutex_);
  // The first exit code wins: exit(3) followed by exit(0) leaves 3.
  if (!exit_code_) exit_code_ = code;
}

// An unknown label is still routed, with an empty URL and view id 0, so the outcome is decided by
// route_invoke() rather than here. The promise is shared with the responder, which may fire after
// this returns; firing it twice throws std::future_error. The app must be owned by a shared_ptr
// for shared_from_this().
std::future<InvokeOutcome> FakeApp::invoke(const std::string& label, const std::string& command, Json args) {
  auto promise = std::make_shared<std::promise<InvokeOutcome>>();
  auto future = promise->get_future();
  auto w = window(label);
  std::string url = w ? w->url : std::string();
  Responder responder([promise](bool ok, std::string json) {
    promise->set_value({ok, parse_json(json).value_or(Json())});
  });
  InvokeRequest request{command, std::move(args), CallingWindow{label, w ? w->view_id : 0, shared_from_this()},
                        std::move(responder)};
  const std::uint64_t view_id = w ? w->view_id : 0;
  BuiltinEvents builtins{
      [this, label, view_id](const std::string& event) -> Result<Json> {
        return Json(subscriptions_.add(label, view_id, event));
      },
      [this, view_id](std::uint64_t id) { return subscriptions_.remove(view_id, id); },
  };
  route_invoke(context_, handler_, std::move(request), url, builtins);
  return future;
}

std::string FakeApp::call_token(const std::string& label) const {
  auto w = window(label);
  if (!w || w->spec.posted_call_cap == 0) return {};
  // Built from the view id, so the token survives navigation but changes when a window is
  // destroyed and created again under the same label.
  return "token-of-view-" + std::to_string(w->view_id);
}

std::variant<PostedCallRefusal, std::future<InvokeOutcome>> FakeApp::post_call(const std::string& label,
                                                                               PostedCall call) {
  auto w = window(label);
  if (!w) return PostedCallRefusal{403, "The call comes from no window of the application."};
  auto promise = std::make_shared<std::promise<InvokeOutcome>>();
  auto future = promise->get_future();
  Responder responder([promise](bool ok, std::string json) {
    promise->set_value({ok, parse_json(json).value_or(Json())});
  });
  const PostedCallWindow from{CallingWindow{label, w->view_id, shared_from_this()}, w->url, call_token(label),
                              w->spec.posted_call_cap};
  // On a refusal the future is dropped and the caller gets the refusal alone; otherwise the answer
  // arrives through the future.
  if (auto refusal = route_posted_call(context_, handler_, std::move(call), from, responder)) return *refusal;
  return future;
}

bool FakeApp::navigate(const std::string& label, const std::string& url) {
  auto w = window(label);
  if (!w) return false;
  if (w->spec.on_navigation && !w->spec.on_navigation(url)) return false;
  // Must come before the load hooks: set_url() removes the view's subscriptions, which would
  // otherwise take away those made while the new page loads.
  set_url(label, url);
  if (w->spec.on_page_load) {
    w->spec.on_page_load(PageLoad::Started, url);
    w->spec.on_page_load(PageLoad::Finished, url);
  }
  return true;
}

void FakeApp::set_url(const std::string& label, const std::string& url) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  it->second.url = url;
  subscriptions_.remove_view(it->second.view_id);
}

// Returns a snapshot; editing it does not change the window, and it does not follow later changes.
std::optional<FakeWindow> FakeApp::window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<EmittedEvent> FakeApp::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::vector<std::string> FakeApp::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

// Stays in force for the app's lifetime; a second call for the same operation replaces the text.
void FakeApp::fail_operation(const std::string& op, std::string text) {
  std::lock_guard lock(mutex_);
  failing_[op] = std::move(text);
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

FakeShell::FakeShell(ShellConfig config)
    : setup_(std::move(config.setup)),
      app_(std::make_shared<FakeApp>(std::move(config.context), std::move(config.invoke_handler))) {}

Result<int> FakeShell::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  if (setup_) {
    // A failed setup returns its error and Ready is never sent. Work that setup posts is not
    // drained here, so it normally runs after Ready.
    if (auto done = setup_(app_); !done) return fail(done.error());
  }
  if (on_run_event_) on_run_event_({RunEventKind::Ready});
  return 0;
}

void FakeShell::finish() {
  // Drained first because posted work may still call exit(). Without an exit code, 0 is reported,
  // and both events carry the same code.
  app_->drain();
  int code = app_->exit_code().value_or(0);
  if (on_run_event_) {
    on_run_event_({RunEventKind::ExitRequested, code});
    on_run_event_({RunEventKind::Exit, code});
  }
}

}  // namespace vellumry::shell
