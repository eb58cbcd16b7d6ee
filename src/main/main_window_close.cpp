#include "main/main_window_close.hpp"

#include <string>

#include "main/caller_checks.hpp"
#include "sticky/sticky_windows.hpp"

namespace vellumry {
namespace {

const std::string kMain(kMainLabel);

void let_go(shell::App& app, MainWindowClose& close) {
  close.asked = false;
  close.released = true;
  sticky::close_sticky_windows(app);
  (void)app.destroy(kMain);
  if (close.ending) app.exit(0);
}

void ask_page(shell::App& app, const SharedMainWindowClose& close) {
  close->asked = true;
  const auto round = ++close->round;
  (void)app.emit_to(kMain, std::string(kMainCloseRequestEvent), Json(nullptr));
  std::weak_ptr<shell::App> weak = app.weak_from_this();
  app.post_after(kMainCloseWait, [weak, close, round] {
    auto strong = weak.lock();
    if (!strong || !close->asked || close->round != round) return;  // answered in time
    let_go(*strong, *close);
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
  if (!close->asked) ask_page(app, close);
}

void finish_main_close(shell::App& app, MainWindowClose& close, bool saved) {
  if (!close.asked) return;
  if (saved || close.ending) {
    let_go(app, close);
    return;
  }
  close.asked = false;
}

void end_program_after_main_close(shell::App& app, const SharedMainWindowClose& close) {
  close->ending = true;
  if (!app.has_window(kMain) || close->released) {
    app.exit(0);
    return;
  }
  if (!close->asked) (void)app.request_close(kMain);
}

}  // namespace vellumry
