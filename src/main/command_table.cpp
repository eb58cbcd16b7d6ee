/*
 * Holds the fixed table of page commands and finds a row by the command's name. The dispatcher
 * looks up the row, reads from it where the call runs and whether it is a notebook task, and then
 * calls its run pointer. For most rows that pointer is a template instance that reads the listed
 * keys, checks the caller and calls the body; the load and save rows supply a function of their
 * own.
 */
#include "main/command_table.hpp"

#include <array>
#include <memory>

#include "main/command_runner.hpp"
#include "main/link_commands.hpp"
#include "main/posted_calls.hpp"
#include "main/sticky_commands.hpp"
#include "main/update_commands.hpp"
#include "main/vault_commands.hpp"
#include "main/window_commands.hpp"

namespace vellumry {

namespace {

constexpr CommandRoute Inline = CommandRoute::Inline;
constexpr CommandRoute Task = CommandRoute::Task;
// Names for the row's bool, so that a row can be read without counting positions. The dispatcher
// looks at it only after inline calls have returned, so it matters for Task rows alone: there it
// takes the exit ticket and the place in line for the notebook lock.
constexpr bool Notebook = true;
constexpr bool Other = false;
constexpr Caller Main = Caller::Main;
constexpr Caller Sticky = Caller::Sticky;

using arg::AnyJson;
using arg::Boolean;
using arg::JsonInPlace;
using arg::OptionalJson;
using arg::Text;
using arg::Unsigned64;

// Adapts a body that wants the application handle first, a parameter order the runner does not
// offer: it passes the window, the state and then the argument values. A missing or null "data"
// arrives as an empty optional.
Result<Json> update_install_from_request(const shell::CallingWindow& window, AppState& state,
                                         const std::optional<Json>& data) {
  // The application handle comes from the request, never from the arguments.
  return update_install(window.app, window, state, data);
}

// The size must change together with the rows. One row too many does not compile, but one too few
// does, and leaves a blank entry with an empty name and a null run pointer. The specs of a row are
// listed in the order of the body's parameters: sticky_edit reads "body" as a text, then "seq" as
// a number, and its body receives them in that order.
constexpr std::array<CommandEntry, 44> kCommands{{
    command_row("vault_load", Task, Notebook, Main, run_load_command),
    command_row("vault_save", Task, Notebook, Main, run_save_command, kSavedDocument),
    command_row<vault_folder>("vault_folder", Task, Notebook, Main),
    command_row<vault_reveal>("vault_reveal", Task, Notebook, Main),
    command_row<vault_security>("vault_security", Task, Notebook, Main),
    command_row<vault_encrypt>("vault_encrypt", Task, Notebook, Main, Text{"password"}, AnyJson{"data"}),
    command_row<vault_unlock>("vault_unlock", Task, Notebook, Main, Text{"password"}),
    command_row<vault_lock>("vault_lock", Task, Notebook, Main),
    command_row<vault_password>("vault_password", Task, Notebook, Main, Text{"current"}, Text{"next"}),
    command_row<vault_cleanup>("vault_cleanup", Task, Notebook, Main),
    command_row<vault_backup>("vault_backup", Task, Notebook, Main),
    command_row<vault_archive>("vault_archive", Task, Notebook, Main),
    command_row<vault_choose_location>("vault_choose_location", Task, Notebook, Main),
    command_row<vault_move>("vault_move", Task, Notebook, Main, OptionalJson{"data"}),

    command_row<update_startup>("update_startup", Task, Other, Main),
    command_row<update_status>("update_status", Inline, Other, Main),
    command_row<update_check>("update_check", Task, Other, Main),
    command_row<update_download>("update_download", Task, Other, Main),
    command_row<update_queue>("update_queue", Task, Other, Main),
    command_row<update_install_from_request>("update_install", Task, Other, Main, OptionalJson{"data"}),
    command_row<update_ready>("update_ready", Task, Other, Main),

    command_row<link_start>("link_start", Task, Other, Main),
    command_row<link_wait>("link_wait", Task, Other, Main),
    command_row<link_reopen>("link_reopen", Task, Other, Main),
    command_row<link_cancel>("link_cancel", Task, Other, Main),

    command_row<sticky_open>("sticky_open", Task, Other, Main, Text{"id"}),
    command_row<sticky_restore>("sticky_restore", Task, Other, Main),
    command_row<sticky_send>("sticky_send", Task, Other, Main, Text{"id"}, AnyJson{"note"}),
    command_row<sticky_forget>("sticky_forget", Task, Other, Main, Text{"id"}),
    command_row<sticky_flush>("sticky_flush", Task, Other, Main),
    command_row<sticky_ready>("sticky_ready", Task, Other, Sticky),
    command_row<sticky_edit>("sticky_edit", Task, Other, Sticky, Text{"body"}, Unsigned64{"seq"}),
    command_row<sticky_reveal>("sticky_reveal", Task, Other, Sticky),
    command_row<sticky_close>("sticky_close", Task, Other, Sticky),
    command_row<sticky_pin>("sticky_pin", Task, Other, Sticky, Boolean{"onTop"}),
    command_row<sticky_pinned>("sticky_pinned", Task, Other, Sticky),
    command_row<sticky_drag>("sticky_drag", Inline, Other, Sticky),
    command_row<sticky_flushed>("sticky_flushed", Inline, Other, Sticky),

    command_row<window_minimize>("window_minimize", Inline, Other, Main),
    command_row<window_toggle_maximize>("window_toggle_maximize", Inline, Other, Main),
    command_row<window_maximized>("window_maximized", Inline, Other, Main),
    command_row<window_drag>("window_drag", Inline, Other, Main),
    command_row<window_close>("window_close", Inline, Other, Main),
    command_row<window_close_finish>("window_close_finish", Inline, Other, Main, Boolean{"saved"}),
}};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

// The row lives as long as the program, so a task may keep the pointer after the dispatch has
// returned. The search takes the first match; a second row with the same name would never be
// reached.
const CommandEntry* find_command(std::string_view name) {
  // string_view equality compares the lengths before any byte.
  for (const auto& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  // On a null pointer the dispatcher returns false and leaves the request unanswered.
  return nullptr;
}

}  // namespace vellumry
