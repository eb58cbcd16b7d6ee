#pragma once
// Bodies of the sticky-note commands. The notebook-window ones (open, restore, send,
// forget) run `require_main_window` first; the others run `require_sticky_window`.
#include <cstdint>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "main/app_state.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// From the notebook window.
Status sticky_open(const shell::CallingWindow& window, AppState& state, const std::string& id);
// The ids whose windows opened, in layout order.
Result<std::vector<std::string>> sticky_restore(const shell::CallingWindow& window, AppState& state);
Status sticky_send(const shell::CallingWindow& window, AppState& state, const std::string& id, const Json& note);
Status sticky_forget(const shell::CallingWindow& window, AppState& state, const std::string& id);

// From a sticky-note window.
Status sticky_ready(const shell::CallingWindow& window, AppState& state);
Status sticky_edit(const shell::CallingWindow& window, AppState& state, const std::string& body, std::uint64_t seq);
Status sticky_reveal(const shell::CallingWindow& window, AppState& state);
Status sticky_close(const shell::CallingWindow& window, AppState& state);
// Answers the on-top state that was set.
Result<bool> sticky_pin(const shell::CallingWindow& window, AppState& state, bool on_top);
Result<bool> sticky_pinned(const shell::CallingWindow& window, AppState& state);
// Answered at once on the UI thread.
Status sticky_drag(const shell::CallingWindow& window, AppState& state);

}  // namespace vellumry
