#pragma once
// The window shell: native windows that host web views, the invoke and event bridge
// between their pages and the program, and the run loop. One GTK implementation
// (shell/gtk) and one in-memory fake for tests (tests/support/fake_shell) share this interface.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/context.hpp"

namespace vellumry::shell {

enum class PageLoad { Started, Finished };
enum class WindowEvent { Resized, Moved, CloseRequested, Destroyed, Focused, Other };
enum class RunEventKind { Ready, ExitRequested, Exit };

// A rectangle on the desktop in physical pixels (root coordinates times the scale).
struct ScreenRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What a window-event handler is told. Moved carries the outer top-left corner and
// Resized the content size, both in physical pixels. A CloseRequested handler may set
// keep_open to refuse the close; the window then stays until destroyed.
struct WindowEventInfo {
  WindowEvent kind = WindowEvent::Other;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool keep_open = false;
};

struct RunEvent {
  RunEventKind kind;
  int exit_code = 0;
};

// A page download's end: the file it was saved to, or the reason it was not.
struct DownloadOutcome {
  std::string suggested_name;
  std::filesystem::path path;  // empty when no file was reserved for it
  std::string error;           // empty when the file was saved
};

struct WindowSpec {
  std::string label;
  std::string url;  // absolute, or a path on the application's own origin ("index.html")
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<std::pair<int, int>> min_size;
  std::optional<std::pair<int, int>> max_size;
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;  // false: the window manager offers no maximise
  bool always_on_top = false;
  bool focused = true;
  bool center = false;
  bool skip_taskbar = false;
  // False: every close request is refused (the window only goes with the process).
  bool closable = true;
  std::filesystem::path data_dir;           // the web view's data folder; empty: nothing on disk
  std::optional<std::string> browser_args;  // extra engine arguments
  bool console_to_stdout = false;           // the page's console messages (test mode)
  bool automation = false;                  // a test's WebDriver may drive it (when allowed)
  // Asked before a top-level navigation starts; answering false refuses it.
  std::function<bool(const std::string& url)> on_navigation;
  // A page asked for a new window; the shell never creates one.
  std::function<void(const std::string& url)> on_new_window;
  std::function<void(PageLoad, const std::string& url)> on_page_load;
  // Where a download the page offers (a blob: address of its own origin) is saved: a new,
  // empty file that the shell may fill; an error cancels the download. Downloads are
  // refused when this is not set.
  std::function<Result<std::filesystem::path>(const std::string& suggested_name)> download_destination;
  // How each download given a destination ended: saved, or why not.
  std::function<void(const DownloadOutcome&)> on_download_done;
  // A file input asked for a folder: the chosen folder, or nullopt when cancelled. When it
  // is not set, the engine's own chooser answers.
  std::function<std::optional<std::filesystem::path>()> choose_folder;
  // The longest arguments text the window's pages may post to the application scheme
  // (shell/posted_call.hpp); 0: they send every call as a message.
  std::uint64_t posted_call_cap = 0;
};

class App;

// One-shot answer to a page's pending call; usable from any thread. A responder that
// is dropped unanswered rejects the call, so a page never waits forever.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string json)>;
  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(const Json& value);
  // Resolves with JSON text the caller has written itself (a whole notebook, on several threads).
  void resolve_text(std::string json);
  void reject(const std::string& text);  // rejects with the text as a JSON string
  bool answered() const { return !sink_; }

 private:
  void send(bool ok, std::string json);
  Sink sink_;
};

// The web view that made a call.
struct CallingWindow {
  std::string label;
  std::uint64_t view_id = 0;
  std::shared_ptr<App> app;
  // The page URL the web view shows now, or an error when it is gone or unreadable.
  Result<std::string> current_url() const;
};

struct InvokeRequest {
  std::string command;
  std::optional<Json> args;  // absent when the page sent raw bytes instead of JSON
  CallingWindow window;
  Responder responder;
  // A posted call's arguments object as JSON text (args is then absent): the program
  // reads it off the UI thread.
  std::optional<std::string> args_text = std::nullopt;
};

// Answers true when the command name is the program's (the request has then been or
// will be answered); false leaves the request to the shell's command-not-found answer.
using InvokeHandler = std::function<bool(InvokeRequest&)>;
using SetupStep = std::function<Status(const std::shared_ptr<App>&)>;
using RunEventHandler = std::function<void(const RunEvent&)>;
using WindowEventHandler = std::function<void(WindowEventInfo&)>;

// How long after_input waits for the keys before it goes on without them: a page that never
// takes them (a hung web process, an engine dialog over the page) holds a close no longer. A
// busy page (a large notebook, a loaded machine) takes typed keys seconds late.
inline constexpr std::chrono::milliseconds kInputWait{8000};

// The application handle. Thread-safe: operations from the UI thread run at once,
// operations from other threads are posted to it and never wait for it.
class App : public std::enable_shared_from_this<App> {
 public:
  virtual ~App() = default;

  virtual const AppContext& context() const = 0;
  virtual bool on_ui_thread() const = 0;
  virtual void post(std::function<void()> task) = 0;
  // Runs the task on the UI thread once the delay has passed (dropped at exit).
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

  // UI thread only.
  virtual Status create_window(WindowSpec spec) = 0;
  virtual Status set_window_event_handler(const std::string& label, WindowEventHandler handler) = 0;

  virtual bool has_window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Result<std::string> current_url(const std::string& label, std::uint64_t view_id = 0) const = 0;
  virtual Result<bool> is_maximized(const std::string& label) const = 0;
  virtual Result<bool> is_visible(const std::string& label) const = 0;
  virtual Result<bool> is_minimized(const std::string& label) const = 0;

  virtual Status minimize(const std::string& label) = 0;
  virtual Status unminimize(const std::string& label) = 0;
  virtual Status maximize(const std::string& label) = 0;
  virtual Status unmaximize(const std::string& label) = 0;
  virtual Status show(const std::string& label) = 0;
  virtual Status hide(const std::string& label) = 0;
  virtual Status focus(const std::string& label) = 0;
  virtual Status start_drag(const std::string& label) = 0;
  virtual Status set_always_on_top(const std::string& label, bool on_top) = 0;
  // Geometry in physical pixels. The content size, and the outer top-left corner.
  virtual Status set_content_size(const std::string& label, std::uint32_t width, std::uint32_t height) = 0;
  virtual Status move_to(const std::string& label, std::int32_t x, std::int32_t y) = 0;
  // Each monitor's desktop area without panels; empty where the display has no global
  // positions (Wayland).
  virtual Result<std::vector<ScreenRect>> work_areas() const = 0;
  virtual Status request_close(const std::string& label) = 0;  // raises CloseRequested
  // Loads another address in the window's web view.
  virtual Status load_url(const std::string& label, const std::string& url) = 0;
  virtual Status destroy(const std::string& label) = 0;  // no CloseRequested

  // Events reach the pages that subscribed to them.
  virtual Status emit(const std::string& event, const Json& payload) = 0;
  virtual Status emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;
  // Whether the page in the window has subscribed to the event.
  virtual bool is_listening(const std::string& label, const std::string& event) const = 0;

  // Runs `then` on the UI thread once the input every window had received has reached its
  // page, or after kInputWait: a request that makes a page save (close, reload, lock) must
  // not overtake the keys typed before it. At once where no input can be waiting.
  virtual void after_input(std::function<void()> then) { post(std::move(then)); }

  // Ends the event loop; the process then exits with the code.
  virtual void exit(int code) = 0;
};

struct ShellConfig {
  AppContext context;
  InvokeHandler invoke_handler;
  SetupStep setup;
  // False: the loop keeps running when no window is open (a helper process whose work
  // runs on another thread decides itself when to exit).
  bool exit_when_no_window = true;
};

class Shell {
 public:
  virtual ~Shell() = default;
  virtual std::shared_ptr<App> app() = 0;
  // Runs the event loop on the calling thread; answers the exit code, or the error of a
  // set-up step that failed (the loop then ends at once, with no run events).
  virtual Result<int> run(RunEventHandler on_run_event) = 0;
};

// Shared by both implementations: the answer to a name the program declined.
std::string command_not_found_text(const std::string& command);

// Routes one page call: admission, built-ins, then the program's dispatcher.
// `subscribe` and `unsubscribe` carry out the event built-ins for the calling view.
struct BuiltinEvents {
  std::function<Result<Json>(const std::string& event)> subscribe;  // answers an id
  std::function<Status(std::uint64_t id)> unsubscribe;
};
void route_invoke(const AppContext& context, const InvokeHandler& handler, InvokeRequest request,
                  const std::string& page_url, const BuiltinEvents& builtins);

}  // namespace vellumry::shell
