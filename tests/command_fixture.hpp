#pragma once
// A fake shell with the application state registered and the real dispatcher behind it:
// the notebook window "main" on the application page, and page calls that wait for their
// answer however the command is routed.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "main/app_state.hpp"
#include "main/dispatcher.hpp"
#include "shell/fake_shell.hpp"

namespace vellumry::test_support {

inline shell::AppContext command_test_context() {
  shell::AppContext context;
  context.product_name = "Vellumry";
  context.identifier = "software.quorvale.notes";
  context.scheme = "vellumry";
  context.entry_host = "localhost";
  context.capability = {{"event.listen", true, {"main", "sticky-*"}}, {"event.unlisten", true, {"main", "sticky-*"}}};
  return context;
}

inline constexpr const char* kAppPage = "vellumry://localhost/index.html";

class CommandFixture {
 public:
  explicit CommandFixture(shell::InvokeHandler handler = invoke_handler) {
    state = std::make_shared<AppState>();
    state->stickies = std::make_shared<Guarded<sticky::StickyStore>>();
    state->latest_update_status = std::make_shared<Guarded<Json>>(Json{{"phase", "idle"}});
    auto registry = std::make_shared<shell::StateRegistry>();
    EXPECT_TRUE(registry->add(state));
    app = std::make_shared<shell::FakeApp>(command_test_context(), registry, std::move(handler));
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
    {
      std::lock_guard lock(state->stickies->mutex);
      state->stickies->value.stickies.push_back({.id = id});
    }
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

  std::shared_ptr<AppState> state;
  std::shared_ptr<shell::FakeApp> app;
};

}  // namespace vellumry::test_support
