#pragma once
// A fake shell with the real dispatcher behind it, built with the application state:
// the notebook window "main" on the application page, and page calls that wait for their
// answer however the command is routed.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "main/app_state.hpp"
#include "main/dispatcher.hpp"
#include "support/fake_shell.hpp"

namespace vellumry::test_support {

inline shell::AppContext command_test_context() {
  shell::AppContext context;
  context.identifier = "software.quorvale.notes";
  context.scheme = "vellumry";
  context.entry_host = "localhost";
  context.capability = {{"event.listen", true, {"main", "sticky-*"}}, {"event.unlisten", true, {"main", "sticky-*"}}};
  return context;
}

inline constexpr const char* kAppPage = "vellumry://localhost/index.html";

class CommandFixture {
 public:
  // Tasks go to `sink`, or to the process-wide command runtime.
  explicit CommandFixture(std::optional<TaskSink> sink = std::nullopt) {
    state = std::make_shared<AppState>();
    state->stickies = std::make_shared<Guarded<sticky::StickyStore>>();
    state->latest_update_status = std::make_shared<Guarded<Json>>(Json{{"phase", "idle"}});
    handler = make_invoke_handler(state, sink.value_or(process_task_sink()));
    app = std::make_shared<shell::FakeApp>(command_test_context(), handler);
    open_window("main");
  }

  void open_window(const std::string& label, const std::string& url = "index.html") {
    shell::WindowSpec spec;
    spec.label = label;
    spec.url = url;
    ASSERT_TRUE(app->create_window(std::move(spec)));
  }

  // A sticky-note window whose note the layout lists.
  void open_sticky(const std::string& id) {
    state->stickies->lock()->stickies.push_back({.id = id});
    open_window("sticky-" + id);
  }

  // Sends a page call and waits for its answer, inline or from a worker.
  shell::InvokeOutcome call(const std::string& label, const std::string& command, Json args = Json::object()) {
    auto answer = app->invoke(label, command, std::move(args));
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << command << " was never answered";
      return {false, Json("no answer")};
    }
    return answer.get();
  }

  // Like call(), but runs the work posted to the UI thread while it waits, for commands
  // whose worker waits for a step on the UI thread (this thread plays it).
  shell::InvokeOutcome call_pumping(const std::string& label, const std::string& command, Json args = Json::object()) {
    return pump_until_answered(app->invoke(label, command, std::move(args)), command);
  }

  shell::InvokeOutcome pump_until_answered(std::future<shell::InvokeOutcome> answer, const std::string& command) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      app->drain();
      if (answer.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << command << " was never answered";
        return {false, Json("no answer")};
      }
    }
    return answer.get();
  }

  // Hands a call straight to the dispatcher, as if the shell had admitted the page.
  shell::InvokeOutcome call_dispatcher(const std::string& label, const std::string& command, Json args) {
    auto promise = std::make_shared<std::promise<shell::InvokeOutcome>>();
    auto answer = promise->get_future();
    shell::InvokeRequest request{command, std::move(args), shell::CallingWindow{label, 0, app},
                                 shell::Responder([promise](bool ok, std::string json) {
                                   promise->set_value({ok, parse_json(json).value_or(Json())});
                                 })};
    EXPECT_TRUE(handler(request)) << command;
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << command << " was never answered";
      return {false, Json("no answer")};
    }
    return answer.get();
  }

  std::shared_ptr<AppState> state;
  shell::InvokeHandler handler;
  std::shared_ptr<shell::FakeApp> app;
};

}  // namespace vellumry::test_support
