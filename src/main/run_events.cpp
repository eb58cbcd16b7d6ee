/*
 * Handles the event loop's exit and a second start of the program. The exit handler keeps its own
 * handles to the notebook and the sticky layout, and uses them only when the exit event arrives.
 */
#include "main/run_events.hpp"

#include "main/caller_checks.hpp"
#include "sticky/sticky_store.hpp"
#include "vault/vault.hpp"

namespace vellumry {

shell::RunEventHandler make_run_event_handler(SharedVault vault, SharedStickies stickies) {
  return [vault = std::move(vault), stickies = std::move(stickies)](const shell::RunEvent& event) {
    if (event.kind != shell::RunEventKind::Exit) return;
    // Both handles are dereferenced unchecked, so neither may be null when the handler is made.
    finish_at_exit(*vault, *stickies, notebook_tasks_in_flight(), kExitNotebookWait, sticky::save_sticky_notes);
  };
}

void on_second_instance(shell::App& app, bool test_mode, const std::vector<std::string>&, const std::string&) {
  const std::string main_label(kMainLabel);
  if (!app.has_window(main_label)) return;
  // Each request may fail (the window may be closing); the next one still runs.
  (void)app.unminimize(main_label);
  if (!test_mode) (void)app.show(main_label);
  (void)app.focus(main_label);
}

}  // namespace vellumry
