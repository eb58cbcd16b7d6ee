#pragma once
// The one entry of every page command: finds the name in the command table, answers an
// inline command at once on the UI thread and hands each task command to a task of its
// own on the command runtime.
#include <functional>
#include <memory>

#include "common/result.hpp"
#include "main/app_state.hpp"
#include "main/command_table.hpp"
#include "main/task_runtime.hpp"
#include "shell/shell.hpp"

namespace vellumry {

// Where tasks go and what counts them.
struct TaskSink {
  std::function<Status(std::function<void()>)> submit;
  InFlight* notebook_tasks = nullptr;
  // Called at the end of each notebook task, with its calling window.
  std::function<void(const shell::CallingWindow&)> after_notebook_task;
};

// The process-wide command runtime and its count of notebook tasks; the memory a notebook
// task freed is returned to the system once notebook work is quiet.
TaskSink process_task_sink();

// Answers false, leaving the request unanswered, for a name that is not the program's;
// true once the request is answered or handed to its task.
bool dispatch(shell::InvokeRequest& request, const std::shared_ptr<AppState>& state, const TaskSink& sink);

// The handler registered with the shell; every call reaches `state`, which must be set.
shell::InvokeHandler make_invoke_handler(std::shared_ptr<AppState> state, TaskSink sink = process_task_sink());

}  // namespace vellumry
