#pragma once
// The one entry of every page command: matches the name exactly against the program's
// 41 commands, answers the seven small ones at once on the UI thread and hands each of
// the others to a task of its own on the command runtime.
#include <functional>
#include <span>
#include <string_view>

#include "common/result.hpp"
#include "main/task_runtime.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// Registered with the shell. Answers false, leaving the request unanswered, for a name
// that is not the program's; true once the request is answered or handed to its task.
bool invoke_handler(shell::InvokeRequest& request);

enum class CommandRoute { Inline, Task };

struct CommandEntry {
  std::string_view name;
  CommandRoute route;
  bool notebook;  // a notebook task: the exit waits for it
  void (*run)(shell::InvokeRequest& request);
};

// The 41 commands.
std::span<const CommandEntry> command_table();
// Exact, case-sensitive match of the whole name; nullptr for any other.
const CommandEntry* find_command(std::string_view name);

// Where tasks go and what counts them; invoke_handler uses the process-wide ones.
struct TaskSink {
  std::function<Status(std::function<void()>)> submit;
  InFlight* notebook_tasks = nullptr;
};
bool dispatch(shell::InvokeRequest& request, const TaskSink& sink);

}  // namespace vellumry
