#pragma once
// The program's page commands, one row each: the name, where the command runs,
// whether the exit waits for it, which window may call it, and how its arguments reach
// its body. The dispatcher and the task runner read nothing else about a command.
#include <span>
#include <string_view>

#include "main/app_state.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// Inline commands answer at once on the UI thread; task commands run on a worker.
enum class CommandRoute { Inline, Task };

// The check a call passes after its arguments are read and before its body runs.
enum class Caller { Main, Sticky };

// One call of a command as its row's `run` receives it; `run` answers `request`.
struct CommandCall {
  shell::InvokeRequest& request;
  AppState& state;
  Caller caller;
};

struct CommandEntry {
  std::string_view name;
  CommandRoute route;
  bool notebook;  // a notebook task: the exit waits for it
  Caller caller;
  // Reads the arguments in order, passes the caller check, calls the body and answers.
  void (*run)(CommandCall& call);
};

std::span<const CommandEntry> command_table();
// Exact, case-sensitive match of the whole name; nullptr for any other.
const CommandEntry* find_command(std::string_view name);

}  // namespace vellumry
