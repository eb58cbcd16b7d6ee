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

Result<Json> update_install_from_request(const shell::CallingWindow& window, AppState& state,
                                         const std::optional<Json>& data) {
  // The application handle comes from the request, never from the arguments.
  return update_install(window.app, window, state, data);
}

constexpr std::array<CommandEntry, 44> kCommands{{
    {"vault_load", Task, Notebook, Main, +[](CommandCall& c) { run_load_command(c); }},
    {"vault_save", Task, Notebook, Main, +[](CommandCall& c) { run_save_command(c); }},
    {"vault_folder", Task, Notebook, Main, +[](CommandCall& c) { run_command(c, vault_folder); }},
    {"vault_reveal", Task, Notebook, Main, +[](CommandCall& c) { run_command(c, vault_reveal); }},
    {"vault_security", Task, Notebook, Main, +[](CommandCall& c) { run_command(c, vault_security); }},
    {"vault_encrypt", Task, Notebook, Main,
     +[](CommandCall& c) { run_command(c, vault_encrypt, Text{"password"}, AnyJson{"data"}); }},
    {"vault_unlock", Task, Notebook, Main, +[](CommandCall& c) { run_command(c, vault_unlock, Text{"password"}); }},
    {"vault_lock", Task, Notebook, Main, +[](CommandCall& c) { run_command(c, vault_lock); }},
    {"vault_password", Task, Notebook, Main,
     +[](CommandCall& c) { run_command(c, vault_password, Text{"current"}, Text{"next"}); }},
    {"vault_cleanup", Task, Notebook, Main, +[](CommandCall& c) { run_command(c, vault_cleanup); }},
    {"vault_backup", Task, Notebook, Main, +[](CommandCall& c) { run_command(c, vault_backup); }},
    {"vault_archive", Task, Notebook, Main, +[](CommandCall& c) { run_command(c, vault_archive); }},
    {"vault_choose_location", Task, Notebook, Main, +[](CommandCall& c) { run_command(c, vault_choose_location); }},
    {"vault_move", Task, Notebook, Main, +[](CommandCall& c) { run_command(c, vault_move, OptionalJson{"data"}); }},

    {"update_startup", Task, Other, Main, +[](CommandCall& c) { run_command(c, update_startup); }},
    {"update_status", Inline, Other, Main, +[](CommandCall& c) { run_command(c, update_status); }},
    {"update_check", Task, Other, Main, +[](CommandCall& c) { run_command(c, update_check); }},
    {"update_download", Task, Other, Main, +[](CommandCall& c) { run_command(c, update_download); }},
    {"update_queue", Task, Other, Main, +[](CommandCall& c) { run_command(c, update_queue); }},
    {"update_install", Task, Other, Main,
     +[](CommandCall& c) { run_command(c, update_install_from_request, OptionalJson{"data"}); }},
    {"update_ready", Task, Other, Main, +[](CommandCall& c) { run_command(c, update_ready); }},

    {"link_start", Task, Other, Main, +[](CommandCall& c) { run_command(c, link_start); }},
    {"link_wait", Task, Other, Main, +[](CommandCall& c) { run_command(c, link_wait); }},
    {"link_reopen", Task, Other, Main, +[](CommandCall& c) { run_command(c, link_reopen); }},
    {"link_cancel", Task, Other, Main, +[](CommandCall& c) { run_command(c, link_cancel); }},

    {"sticky_open", Task, Other, Main, +[](CommandCall& c) { run_command(c, sticky_open, Text{"id"}); }},
    {"sticky_restore", Task, Other, Main, +[](CommandCall& c) { run_command(c, sticky_restore); }},
    {"sticky_send", Task, Other, Main,
     +[](CommandCall& c) { run_command(c, sticky_send, Text{"id"}, AnyJson{"note"}); }},
    {"sticky_forget", Task, Other, Main, +[](CommandCall& c) { run_command(c, sticky_forget, Text{"id"}); }},
    {"sticky_flush", Task, Other, Main, +[](CommandCall& c) { run_command(c, sticky_flush); }},
    {"sticky_ready", Task, Other, Sticky, +[](CommandCall& c) { run_command(c, sticky_ready); }},
    {"sticky_edit", Task, Other, Sticky,
     +[](CommandCall& c) { run_command(c, sticky_edit, Text{"body"}, Unsigned64{"seq"}); }},
    {"sticky_reveal", Task, Other, Sticky, +[](CommandCall& c) { run_command(c, sticky_reveal); }},
    {"sticky_close", Task, Other, Sticky, +[](CommandCall& c) { run_command(c, sticky_close); }},
    {"sticky_pin", Task, Other, Sticky, +[](CommandCall& c) { run_command(c, sticky_pin, Boolean{"onTop"}); }},
    {"sticky_pinned", Task, Other, Sticky, +[](CommandCall& c) { run_command(c, sticky_pinned); }},
    {"sticky_drag", Inline, Other, Sticky, +[](CommandCall& c) { run_command(c, sticky_drag); }},
    {"sticky_flushed", Inline, Other, Sticky, +[](CommandCall& c) { run_command(c, sticky_flushed); }},

    {"window_minimize", Inline, Other, Main, +[](CommandCall& c) { run_command(c, window_minimize); }},
    {"window_toggle_maximize", Inline, Other, Main, +[](CommandCall& c) { run_command(c, window_toggle_maximize); }},
    {"window_maximized", Inline, Other, Main, +[](CommandCall& c) { run_command(c, window_maximized); }},
    {"window_drag", Inline, Other, Main, +[](CommandCall& c) { run_command(c, window_drag); }},
    {"window_close", Inline, Other, Main, +[](CommandCall& c) { run_command(c, window_close); }},
    {"window_close_finish", Inline, Other, Main,
     +[](CommandCall& c) { run_command(c, window_close_finish, Boolean{"saved"}); }},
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

}  // namespace vellumry
