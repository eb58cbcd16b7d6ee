#pragma once
// The program's page commands, one row each: the name, where the command runs,
// whether the exit waits for it, which window may call it, its named arguments, and how
// they reach its body. The dispatcher and the task runner read nothing else about a
// command; the page's contract (notes/src/bridge/commands.json) is checked against the rows.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "main/app_state.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// Inline commands answer at once on the UI thread; task commands run on a worker.
enum class CommandRoute { Inline, Task };

// The check a call passes after its arguments are read and before its body runs.
enum class Caller { Main, Sticky };

// What an argument must be (command_args.hpp says how each kind is read).
enum class ArgKind { Text, Boolean, Unsigned64, Json, OptionalJson };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

inline constexpr std::size_t kMostArgs = 2;

struct CommandEntry;

// One call of a command as its row's `run` receives it; `run` answers `request`.
struct CommandCall {
  shell::InvokeRequest& request;
  AppState& state;
  const CommandEntry& entry;
};

struct CommandEntry {
  std::string_view name;
  CommandRoute route;
  bool notebook;  // a notebook task: the exit waits for it
  Caller caller;
  std::array<ArgSpec, kMostArgs> arg_list;
  std::size_t arg_count;
  // Reads the row's arguments in order, passes the caller check, calls the body and answers.
  void (*run)(CommandCall& call);

  // The named arguments, in the order they are read.
  std::span<const ArgSpec> args() const { return std::span(arg_list).first(arg_count); }
};

std::span<const CommandEntry> command_table();
// Exact, case-sensitive match of the whole name; nullptr for any other.
const CommandEntry* find_command(std::string_view name);

}  // namespace vellumry
