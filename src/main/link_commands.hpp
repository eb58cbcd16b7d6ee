#pragma once
// Bodies of the device-link commands, called once the main-window check passed.
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "main/app_state.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// The LinkStartResult object: "code", then "expiresAt".
Result<Json> link_start(const shell::CallingWindow& window, AppState& state);
// Blocks its thread while it polls; answers the connection kit text.
Result<std::string> link_wait(const shell::CallingWindow& window, AppState& state);
Status link_reopen(const shell::CallingWindow& window, AppState& state);
Status link_cancel(const shell::CallingWindow& window, AppState& state);

}  // namespace vellumry
