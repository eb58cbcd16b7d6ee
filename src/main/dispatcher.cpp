#include "main/dispatcher.hpp"

#include "main/posted_calls.hpp"
#include "main/quiet_release.hpp"
#include "vault/vault.hpp"

namespace vellumry {

TaskSink process_task_sink() {
  return {[](std::function<void()> task) { return command_runtime().submit(std::move(task)); },
          &notebook_tasks_in_flight(),
          [](const shell::CallingWindow& window) {
            if (window.app) process_quiet_release().after_work(*window.app);
          }};
}

bool dispatch(shell::InvokeRequest& request, const std::shared_ptr<AppState>& state, const TaskSink& sink) {
  const CommandEntry* entry = find_command(request.command);
  if (!entry) return false;
  if (request.args_text) {
    if (auto admitted = admit_posted_call(*entry, request, *state); !admitted) {
      request.responder.reject(admitted.error());
      return true;
    }
  }
  if (entry->route == CommandRoute::Inline) {
    CommandCall call{request, *state, *entry};
    entry->run(call);
    return true;
  }
  // The ticket is taken now, on submission, so that the exit also waits for a notebook
  // task that has not reached a worker yet.
  auto ticket = std::make_shared<InFlight::Ticket>();
  if (entry->notebook && sink.notebook_tasks) *ticket = sink.notebook_tasks->enter();
  // Its place in line for the notebook lock is drawn now too: workers may reach the
  // lock in another order, and the last save asked for must be the last one written.
  auto place = std::make_shared<TicketLock::Reservation>();
  if (entry->notebook && state->vault) *place = state->vault->reserve();
  auto job = std::make_shared<shell::InvokeRequest>(std::move(request));
  auto submitted = sink.submit([job, state, ticket, place, entry, after = sink.after_notebook_task] {
    {
      TicketLock::UseOnThisThread in_line(*place);
      CommandCall call{*job, *state, *entry};
      if (auto read = read_posted_args(*job); !read) {
        job->responder.reject(read.error());
      } else {
        entry->run(call);
      }
    }
    *place = TicketLock::Reservation();  // a place the command never used is given up
    if (entry->notebook && after) after(job->window);
    ticket->release();
  });
  // When no worker can take it, the task was dropped unrun; the call still gets a sentence.
  if (!submitted) job->responder.reject(submitted.error());
  return true;
}

shell::InvokeHandler make_invoke_handler(std::shared_ptr<AppState> state, TaskSink sink) {
  return [state = std::move(state), sink = std::move(sink)](shell::InvokeRequest& request) {
    return dispatch(request, state, sink);
  };
}

}  // namespace vellumry
