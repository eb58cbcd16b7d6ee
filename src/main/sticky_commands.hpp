#pragma once
// Bodies of the sticky-note commands. The notebook-window ones (open, restore, send,
// forget) are called once the main-window check passed; the others once the sticky-window
// check passed, with the note id it found.
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "main/app_state.hpp"
#include "main/caller_checks.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// From the notebook window.
Status sticky_open(const shell::CallingWindow& window, AppState& state, const std::string& id);
// The ids whose windows opened, in layout order.
Result<std::vector<std::string>> sticky_restore(const shell::CallingWindow& window, AppState& state);
Status sticky_send(const shell::CallingWindow& window, AppState& state, const std::string& id, const Json& note);
Status sticky_forget(const shell::CallingWindow& window, AppState& state, const std::string& id);
// Answers once every sticky window has sent its last edit, or after the flush's wait.
Status sticky_flush(const shell::CallingWindow& window, AppState& state);

// From a sticky-note window.
Status sticky_ready(const StickyCaller& caller, AppState& state);
Status sticky_edit(const StickyCaller& caller, AppState& state, const std::string& body, std::uint64_t seq);
Status sticky_reveal(const StickyCaller& caller, AppState& state);
Status sticky_close(const StickyCaller& caller, AppState& state);
// Answers the on-top state that was set.
Result<bool> sticky_pin(const StickyCaller& caller, AppState& state, bool on_top);
Result<bool> sticky_pinned(const StickyCaller& caller, AppState& state);
// Answered at once on the UI thread.
Status sticky_drag(const StickyCaller& caller, AppState& state);
// The window's answer to a flush request, on the UI thread: its last edit has gone out.
Status sticky_flushed(const StickyCaller& caller, AppState& state);

}  // namespace vellumry
