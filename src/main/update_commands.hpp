#pragma once
// Bodies of the update commands, called once the main-window check passed.
#include <memory>
#include <optional>

#include "common/json.hpp"
#include "common/result.hpp"
#include "main/app_state.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// Answered at once on the UI thread: a copy of the last published UpdateStatus.
Result<Json> update_status(const shell::CallingWindow& window, AppState& state);
// An UpdateStatus object, or JSON null when no start-up update applies.
Result<Json> update_startup(const shell::CallingWindow& window, AppState& state);
Result<Json> update_check(const shell::CallingWindow& window, AppState& state);
Result<Json> update_download(const shell::CallingWindow& window, AppState& state);
Result<Json> update_queue(const shell::CallingWindow& window, AppState& state);
// `app` asks the application to exit once the apply process has started; `data` is absent
// when the page sent none or null.
Result<Json> update_install(std::shared_ptr<shell::App> app, const shell::CallingWindow& window, AppState& state,
                            const std::optional<Json>& data);
// Saves the page's document before an install; nothing to save for absent or null data.
Status save_before_install(const std::optional<Json>& data, AppState& state);
Status update_ready(const shell::CallingWindow& window, AppState& state);

}  // namespace vellumry
