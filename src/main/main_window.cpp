/*
 * Builds the notebook window and decides what its page may load. The setup step fills the app
 * cell, creates the window with its hooks, attaches the window-event handler and last starts the
 * session watcher. The page-load hook sets a flag shared with the navigation hook, which lets own
 * pages through freely until the first load has finished. After that a navigation may first wait
 * for the page's save, and one that goes on locks the notebook and closes the sticky windows.
 */
#include "main/main_window.hpp"

#include "common/url.hpp"
#include "main/app_config.hpp"
#include "main/caller_checks.hpp"
#include "main/main_window_close.hpp"
#include "main/page_events.hpp"
#include "main/page_files.hpp"
#include "main/posted_calls.hpp"
#include "platform/desktop_open.hpp"
#include "sticky/sticky_windows.hpp"

namespace vellumry {
namespace {

const std::string kMain(kMainLabel);

}  // namespace

void on_main_window_event(shell::App& app, const std::string& label, shell::WindowEvent event) {
  switch (event) {
    case shell::WindowEvent::Resized: {
      // A failed query counts as not maximized, so each resize still emits a value.
      bool maximized = app.is_maximized(label).value_or(false);
      (void)app.emit(std::string(kMaximizedEvent), Json(maximized));
      break;
    }
    case shell::WindowEvent::Destroyed: sticky::close_sticky_windows(app); break;
    default: break;
  }
}

// The flag is set before the test-mode return, so navigations are held to the same rules in a test
// run; only showing a hidden window is left out there.
void on_main_page_load(shell::App& app, std::atomic<bool>& main_page_loaded, bool test_mode, shell::PageLoad stage) {
  if (stage != shell::PageLoad::Finished) return;
  main_page_loaded.exchange(true);
  if (test_mode) return;
  auto visible = app.is_visible(kMain);
  if (visible && !*visible) (void)app.show(kMain);
}

// Answers whether the window itself may load the target. A foreign URL that parses is handed to
// the desktop and refused here; one that does not parse is just refused.
bool on_main_navigation(const std::string& target, std::atomic<bool>& main_page_loaded,
                        const std::function<void()>& lock_notebook, const AppHandleCell& cell,
                        const SharedMainWindowClose& close, const platform::TestFolder& test_folder) {
  auto url = parse_url(target);
  if (!url || !is_trusted_origin(*url)) {
    if (url) platform::open_web_url(*url, test_folder);
    return false;
  }
  // The localhost host form is never loaded: the pages live on the application scheme.
  if (url->scheme != kAppScheme) return false;
  if (!main_page_loaded.load()) return true;
  // A reload or a later own-origin navigation: the page finishes its save first.
  auto app = cell.get();
  // A refused reload comes back: with the page listening, the first call stores the target and
  // answers false, and once the page has answered, the same target is loaded again, passes this
  // check and reaches the lock below. Without an app or close state nobody can be asked, and the
  // navigation goes straight on to the lock.
  if (app && close &&
      !on_main_reload_request(*app, close, app->is_listening(kMain, std::string(kMainCloseRequestEvent)), target)) {
    return false;
  }
  // The page that held the key is going away.
  if (lock_notebook) lock_notebook();
  if (app) sticky::close_sticky_windows(*app);
  return true;
}

void open_new_window_externally(const std::string& url, const platform::TestFolder& test_folder) {
  if (auto parsed = parse_url(url)) platform::open_web_url(*parsed, test_folder);
}

shell::SetupStep setup_main_window(MainWindowSetup setup) {
  return [setup = std::move(setup)](const std::shared_ptr<shell::App>& app) -> Status {
    setup.app_handle_cell->fill(app);
    // Shared ownership, because both hooks use the flag after this step has returned.
    auto main_page_loaded = std::make_shared<std::atomic<bool>>(false);

    shell::WindowSpec spec;
    spec.label = kMain;
    spec.url = "index.html";
    spec.title = kProductName;
    spec.width = 1480;
    spec.height = 950;
    spec.min_size = std::pair{760, 560};
    const bool test_mode = setup.test_folder.has_value();
    spec.visible = !test_mode;
    spec.decorations = false;
    spec.data_dir = setup.webview_dir;
    spec.console_to_stdout = test_mode;
    spec.automation = true;
    spec.posted_call_cap = kPostedCallCap;
    auto cell = setup.app_handle_cell;
    auto lock_notebook = setup.lock_notebook;
    spec.on_navigation = [main_page_loaded, lock_notebook, cell, close = setup.close,
                          test_folder = setup.test_folder](const std::string& target) {
      return on_main_navigation(target, *main_page_loaded, lock_notebook, *cell, close, test_folder);
    };
    spec.on_new_window = [test_folder = setup.test_folder](const std::string& url) {
      open_new_window_externally(url, test_folder);
    };
    spec.download_destination = [test_folder = setup.test_folder](const std::string& suggested) {
      return reserve_page_download(test_folder, suggested);
    };
    // The handlers hold the app weakly, so they do not keep it alive, and do nothing once it is
    // gone.
    std::weak_ptr<shell::App> weak = app;
    spec.on_download_done = [weak](const shell::DownloadOutcome& outcome) {
      if (auto strong = weak.lock())
        (void)strong->emit_to(kMain, std::string(kDownloadDoneEvent), download_outcome_payload(outcome));
    };
    spec.choose_folder = choose_import_folder;
    spec.on_page_load = [weak, main_page_loaded, test_mode](shell::PageLoad stage, const std::string&) {
      if (auto strong = weak.lock()) on_main_page_load(*strong, *main_page_loaded, test_mode, stage);
    };
    if (setup.browser_args) spec.browser_args = setup.browser_args;

    if (auto created = app->create_window(std::move(spec)); !created) return created;
    (void)app->set_window_event_handler(kMain, [weak, close = setup.close](shell::WindowEventInfo& event) {
      auto strong = weak.lock();
      if (!strong) return;
      if (event.kind == shell::WindowEvent::CloseRequested) {
        // The event itself is passed on, since the close is refused by setting its keep_open;
        // whether the page listens is asked anew at each request.
        on_main_close_request(*strong, close, strong->is_listening(kMain, std::string(kMainCloseRequestEvent)), event);
      } else {
        on_main_window_event(*strong, kMain, event.kind);
      }
    });
    // Reached only once the window exists; a watcher that fails to start fails the whole setup.
    if (setup.watch_session) return setup.watch_session(app);
    return {};
  };
}

}  // namespace vellumry
