#pragma once
// Closing the notebook window without losing what its page has not saved yet. Every way
// out (the title bar, the window manager, a termination signal) asks the page first; the
// page finishes its pending save and answers, and the window goes on that answer, or after
// kMainCloseWait when none comes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/result.hpp"
#include "shell/shell.hpp"

namespace vellumry {

inline constexpr std::string_view kMainCloseRequestEvent = "window:close-request";
inline constexpr std::chrono::milliseconds kMainCloseWait{10000};

// Touched on the UI thread only.
struct MainWindowClose {
  bool asked = false;     // the page was asked and has not answered yet
  bool released = false;  // the window is going: a close request now goes through
  bool ending = false;    // the program ends whatever the page answers (termination signal)
  std::uint64_t round = 0;
};
using SharedMainWindowClose = std::shared_ptr<MainWindowClose>;

// A close request of the notebook window. While its page listens for close requests the
// request is refused and the page asked to finish its save; otherwise (a page not started
// yet, or once released) the close goes on and the sticky windows go with it.
void on_main_close_request(shell::App& app, const SharedMainWindowClose& close, bool page_listening,
                           shell::WindowEventInfo& event);

// The page's answer. Saved: the window goes. Not saved: it stays open with the failure on
// screen, unless the program is ending. An answer nobody asked for changes nothing.
void finish_main_close(shell::App& app, MainWindowClose& close, bool saved);

// The session or the user asked the program to end: the same request to the page, then the
// program ends on its answer or after the wait.
void end_program_after_main_close(shell::App& app, const SharedMainWindowClose& close);

}  // namespace vellumry
