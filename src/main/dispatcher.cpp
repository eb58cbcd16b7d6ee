#include "main/dispatcher.hpp"

#include <array>
#include <memory>

#include "main/app_state.hpp"
#include "main/command_tasks.hpp"
#include "main/sticky_commands.hpp"
#include "main/update_commands.hpp"
#include "main/window_commands.hpp"

namespace vellumry {

namespace {

void answer(shell::InvokeRequest& request, const Result<Json>& outcome) {
  if (outcome) {
    request.responder.resolve(*outcome);
  } else {
    request.responder.reject(outcome.error());
  }
}

template <Result<Json> (*Command)(const shell::CallingWindow&)>
void inline_window_command(shell::InvokeRequest& request) {
  answer(request, Command(request.window));
}

// sticky_drag and update_status also need the application state.
template <typename Body>
void inline_with_state(shell::InvokeRequest& request, Body&& body) {
  auto state = request.window.app ? request.window.app->states().get<AppState>() : nullptr;
  if (!state) return request.responder.reject("The command " + request.command + " cannot reach the application state.");
  answer(request, body(request.window, *state));
}

void sticky_drag_inline(shell::InvokeRequest& request) {
  inline_with_state(request, [](const shell::CallingWindow& window, AppState& state) -> Result<Json> {
    if (auto done = sticky_drag(window, state); !done) return fail(done.error());
    return Json(nullptr);
  });
}

void update_status_inline(shell::InvokeRequest& request) { inline_with_state(request, update_status); }

constexpr CommandRoute I = CommandRoute::Inline;
constexpr CommandRoute T = CommandRoute::Task;

constexpr std::array<CommandEntry, 41> kCommands{{
    {"vault_load", T, true, vault_load_task},
    {"vault_save", T, true, vault_save_task},
    {"vault_folder", T, true, vault_folder_task},
    {"vault_reveal", T, true, vault_reveal_task},
    {"vault_security", T, true, vault_security_task},
    {"vault_encrypt", T, true, vault_encrypt_task},
    {"vault_unlock", T, true, vault_unlock_task},
    {"vault_lock", T, true, vault_lock_task},
    {"vault_password", T, true, vault_password_task},
    {"vault_cleanup", T, true, vault_cleanup_task},
    {"vault_backup", T, true, vault_backup_task},
    {"vault_archive", T, true, vault_archive_task},
    {"vault_choose_location", T, true, vault_choose_location_task},
    {"vault_move", T, true, vault_move_task},
    {"update_startup", T, false, update_startup_task},
    {"update_status", I, false, update_status_inline},
    {"update_check", T, false, update_check_task},
    {"update_download", T, false, update_download_task},
    {"update_queue", T, false, update_queue_task},
    {"update_install", T, false, update_install_task},
    {"update_ready", T, false, update_ready_task},
    {"link_start", T, false, link_start_task},
    {"link_wait", T, false, link_wait_task},
    {"link_reopen", T, false, link_reopen_task},
    {"link_cancel", T, false, link_cancel_task},
    {"sticky_open", T, false, sticky_open_task},
    {"sticky_restore", T, false, sticky_restore_task},
    {"sticky_send", T, false, sticky_send_task},
    {"sticky_forget", T, false, sticky_forget_task},
    {"sticky_ready", T, false, sticky_ready_task},
    {"sticky_edit", T, false, sticky_edit_task},
    {"sticky_reveal", T, false, sticky_reveal_task},
    {"sticky_close", T, false, sticky_close_task},
    {"sticky_pin", T, false, sticky_pin_task},
    {"sticky_pinned", T, false, sticky_pinned_task},
    {"sticky_drag", I, false, sticky_drag_inline},
    {"window_minimize", I, false, inline_window_command<window_minimize>},
    {"window_toggle_maximize", I, false, inline_window_command<window_toggle_maximize>},
    {"window_maximized", I, false, inline_window_command<window_maximized>},
    {"window_drag", I, false, inline_window_command<window_drag>},
    {"window_close", I, false, inline_window_command<window_close>},
}};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
  // string_view equality compares the lengths before any byte.
  for (const auto& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool dispatch(shell::InvokeRequest& request, const TaskSink& sink) {
  const CommandEntry* entry = find_command(request.command);
  if (!entry) return false;
  if (entry->route == CommandRoute::Inline) {
    entry->run(request);
    return true;
  }
  // The ticket is taken now, on submission, so that the exit also waits for a notebook
  // task that has not reached a worker yet.
  auto ticket = std::make_shared<InFlight::Ticket>();
  if (entry->notebook && sink.notebook_tasks) *ticket = sink.notebook_tasks->enter();
  auto job = std::make_shared<shell::InvokeRequest>(std::move(request));
  auto run = entry->run;
  auto submitted = sink.submit([job, ticket, run] {
    run(*job);
    ticket->release();
  });
  // When no worker can take it, the task was dropped unrun; the call still gets a sentence.
  if (!submitted) job->responder.reject(submitted.error());
  return true;
}

bool invoke_handler(shell::InvokeRequest& request) {
  static const TaskSink sink{
      [](std::function<void()> task) { return command_runtime().submit(std::move(task)); },
      &notebook_tasks_in_flight(),
  };
  return dispatch(request, sink);
}

}  // namespace vellumry
