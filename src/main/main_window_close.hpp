#pragma once
// Closing or reloading the notebook window without losing what its page has not saved
// yet. Every way out (the title bar, the window manager, a termination signal, a reload)
// first lets the sticky windows send their last edit, then asks the page; the page merges
// and finishes its pending save and answers, and the window goes (or reloads) on that
// answer, or after kMainCloseWait when none comes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "main/page_events.hpp"
#include "shell/shell.hpp"
#include "sticky/sticky_flush.hpp"

namespace vellumry {

inline constexpr std::chrono::milliseconds kMainCloseWait{10000};

// Touched on the UI thread only.
struct MainWindowClose {
  bool asked = false;     // the page was asked and has not answered yet
  bool released = false;  // the window is going: a close request now goes through
  bool ending = false;    // the program ends whatever the page answers (termination signal)
  std::uint64_t round = 0;
  // Set while the page is asked before a reload: where the reload goes.
  std::optional<std::string> reload_to;
  // Set once the page has answered: the next navigation is the reload, and goes through.
  bool reload_released = false;
  sticky::SharedStickyFlush stickies = std::make_shared<sticky::StickyFlush>();
};
using SharedMainWindowClose = std::shared_ptr<MainWindowClose>;

// A close request of the notebook window. While its page listens for close requests the
// request is refused and the page asked to finish its save; otherwise (a page not started
// yet, or once released) the close goes on and the sticky windows go with it.
void on_main_close_request(shell::App& app, const SharedMainWindowClose& close, bool page_listening,
                           shell::WindowEventInfo& event);

// A reload or own-origin navigation of the notebook page after its first load. Answers
// whether it may go on now: when the page listens for close requests it is refused, the
// page is asked like for a close, and the navigation is started again on its answer.
bool on_main_reload_request(shell::App& app, const SharedMainWindowClose& close, bool page_listening,
                            const std::string& target);

// The page's answer. Saved: the window goes (or reloads). Not saved: it stays open with
// the failure on screen, unless the program is ending. An answer nobody asked for changes
// nothing.
void finish_main_close(shell::App& app, MainWindowClose& close, bool saved);

// The session or the user asked the program to end: the same request to the page, then the
// program ends on its answer or after the wait.
void end_program_after_main_close(shell::App& app, const SharedMainWindowClose& close);

}  // namespace vellumry
