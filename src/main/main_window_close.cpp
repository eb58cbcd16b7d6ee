#include "main/main_window_close.hpp"

#include <string>

#include "main/caller_checks.hpp"
#include "sticky/sticky_windows.hpp"

namespace vellumry {
namespace {

const std::string kMainWindow(kMainLabel);

void let_go(shell::App& app, MainWindowClose& close) {
  close.asked = false;
  close.reload_to.reset();
  close.released = true;
  sticky::close_sticky_windows(app);
  (void)app.destroy(kMainWindow);
  if (close.ending) app.exit(0);
}

void reload(shell::App& app, MainWindowClose& close) {
  const std::string target = std::move(*close.reload_to);
  close.reload_to.reset();
  close.asked = false;
  // The navigation hook lets the released reload through, and locks the notebook then.
  close.reload_released = true;
  if (!app.load_url(kMainWindow, target)) close.reload_released = false;
}

void go_on(shell::App& app, MainWindowClose& close) {
  if (close.reload_to) {
    reload(app, close);
  } else {
    let_go(app, close);
  }
}

// The keys typed before the request reach the pages first, then the sticky windows send their
// last edit, so that the page merges both into the save it finishes before answering.
void ask_page(shell::App& app, const SharedMainWindowClose& close) {
  close->asked = true;
  const auto round = ++close->round;
  std::weak_ptr<shell::App> weak = app.weak_from_this();
  auto still_asked = [close, round] { return close->asked && close->round == round; };
  app.after_input([weak, close, still_asked] {
    auto strong = weak.lock();
    if (!strong || !still_asked()) return;
    sticky::flush_sticky_windows(*strong, close->stickies, [weak, still_asked] {
      auto app = weak.lock();
      if (app && still_asked()) (void)app->emit_to(kMainWindow, std::string(kMainCloseRequestEvent), Json(nullptr));
    });
    // The wait for the answer starts once the keys are in: that wait is bounded on its own.
    strong->post_after(kMainCloseWait, [weak, close, still_asked] {
      auto app = weak.lock();
      if (app && still_asked()) go_on(*app, *close);  // no answer in time
    });
  });
}

}  // namespace

void on_main_close_request(shell::App& app, const SharedMainWindowClose& close, bool page_listening,
                           shell::WindowEventInfo& event) {
  if (close->released || !page_listening) {
    close->released = true;
    sticky::close_sticky_windows(app);
    return;
  }
  event.keep_open = true;
  if (close->asked) {
    close->reload_to.reset();  // the answer awaited for a reload now closes the window
    return;
  }
  ask_page(app, close);
}

bool on_main_reload_request(shell::App& app, const SharedMainWindowClose& close, bool page_listening,
                            const std::string& target) {
  if (close->reload_released) {
    close->reload_released = false;
    return true;
  }
  if (close->released || !page_listening) return true;
  if (!close->asked) {
    close->reload_to = target;
    ask_page(app, close);
  }
  return false;
}

void finish_main_close(shell::App& app, MainWindowClose& close, bool saved) {
  if (!close.asked) return;
  if (saved || close.ending) {
    go_on(app, close);
    return;
  }
  close.asked = false;
  close.reload_to.reset();
}

void end_program_after_main_close(shell::App& app, const SharedMainWindowClose& close) {
  close->ending = true;
  if (!app.has_window(kMainWindow) || close->released) {
    app.exit(0);
    return;
  }
  if (close->asked) {
    close->reload_to.reset();  // the answer awaited now ends the program
  } else {
    (void)app.request_close(kMainWindow);
  }
}

}  // namespace vellumry
