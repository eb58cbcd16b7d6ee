// The update commands through the dispatcher: a busy service answers the last published
// status at once, and update_install launches the staged program and asks to exit.
#include <gtest/gtest.h>

#include "main/update_startup.hpp"
#include "support/command_fixture.hpp"
#include "support/temp_folder.hpp"
#include "support/update_feed.hpp"

namespace vellumry {
namespace {

using test_support::kFeed;

// Runs the update commands through the dispatcher against a real updater that reads a scripted
// feed and whose launch step only records its arguments. SetUp writes the installed program,
// builds the updater over a temporary data folder, publishes a 1.4.0 manifest with its payload,
// and only then moves the updater into the shared state where the commands find it. The commands
// and the tests share that guarded updater and the latest_update_status cell, which the publisher
// fills and the busy answers come from.
struct UpdateCommands : testing::Test {
  test_support::TempFolder temp;
  test_support::ScriptedFeed feed;
  test_support::CommandFixture f;
  std::vector<std::vector<std::string>> launches;
  const std::string payload = std::string(5000, 'n');

  void SetUp() override {
    test_support::write_text(temp / "app" / "vellumry", "old program");
    auto u = update::new_updater(
        update::UpdaterConfig{.data_dir = temp / "data",
                              .trust = test_support::test_trust(),
                              .target = temp / "app" / "vellumry",
                              .fetch = feed.fetch(),
                              .publish = make_update_publisher(f.state->latest_update_status, nullptr),
                              .can_update = true});
    // Replaced before the updater is moved into the state, so update_install starts no process and
    // the test can read the arguments instead.
    u.settings.launch = [this](const std::filesystem::path&, const std::vector<std::string>& args) -> Status {
      launches.push_back(args);
      return {};
    };
    // Dated now, so the manifest passes the freshness limit; the payload is served under the very
    // URL the manifest names for exe.
    auto manifest = test_support::manifest_json("1.4.0", payload, update::now_ms());
    feed.publish(manifest);
    feed.serve(manifest["assets"]["exe"]["url"], payload);
    f.state->updater = std::make_shared<Guarded<update::Updater>>(std::move(u));
  }
};

TEST_F(UpdateCommands, BusyServiceAnswersTheLastPublishedStatus) {
  auto checked = f.call("main", "update_check");
  ASSERT_TRUE(checked.ok);
  EXPECT_EQ(checked.value["phase"], "available");
  {
    // Held for the whole loop. A command that waited for this lock could not answer, because it is
    // released only after the last command.
    auto held = f.state->updater->lock();
    for (const char* command : {"update_check", "update_download", "update_queue", "update_install"}) {
      auto answer =
          f.call("main", command, std::string(command) == "update_install" ? Json{{"data", nullptr}} : Json::object());
      ASSERT_TRUE(answer.ok) << command;
      EXPECT_EQ(answer.value, checked.value) << command;
    }
  }
  EXPECT_EQ(f.call("main", "update_status").value, checked.value);
}

TEST_F(UpdateCommands, InstallLaunchesTheStagedProgramAndAsksToExit) {
  ASSERT_EQ(f.call("main", "update_install", {{"data", nullptr}}).value["phase"], "idle");  // nothing staged: unchanged
  f.call("main", "update_check");
  ASSERT_EQ(f.call("main", "update_download").value["phase"], "ready");
  // The temporary lock ends with this statement, so update_install below does not find the service
  // busy.
  const std::string id = f.state->updater->lock()->saved.pending.value();
  auto installed = f.call("main", "update_install", {{"data", nullptr}});
  ASSERT_TRUE(installed.ok);
  EXPECT_EQ(installed.value["phase"], "installing");
  EXPECT_EQ(installed.value["message"], "Restarting to install the verified update…");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], std::vector<std::string>{"--vellumry-apply-update=" + id});
  // The exit request is queued on the app, so the queue has to run before exit_code is read.
  f.app->drain();
  EXPECT_EQ(f.app->exit_code(), 0);
}

TEST_F(UpdateCommands, StartupRunsOncePerProcess) {
  f.state->startup_update_allowed = true;
  f.state->updater->lock()->live.state_loaded = true;
  auto first = f.call("main", "update_startup");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.value["phase"], "ready");
  // Nothing was reset in between, so the null comes from the first call having used up the one
  // startup run.
  EXPECT_TRUE(f.call("main", "update_startup").value.is_null());
}

TEST_F(UpdateCommands, ReadyWithoutTheHealthSwitchDoesNothing) {
  auto answer = f.call("main", "update_ready");
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
}

TEST_F(UpdateCommands, PublisherStoresAlwaysAndEmitsOnceTheShellIsUp) {
  auto cell = std::make_shared<AppHandleCell>();
  auto publish = make_update_publisher(f.state->latest_update_status, cell);
  // Events are counted from here, so anything the fixture emitted earlier does not matter.
  const auto before = f.app->emitted().size();
  publish(Json{{"phase", "checking"}});
  EXPECT_EQ(*f.state->latest_update_status->lock(), (Json{{"phase", "checking"}}));
  // Without draining first, an event wrongly queued while the cell is empty would go unnoticed.
  f.app->drain();
  EXPECT_EQ(f.app->emitted().size(), before);
  cell->fill(f.app);
  publish(Json{{"phase", "current"}});
  f.app->drain();
  ASSERT_EQ(f.app->emitted().size(), before + 1);
  EXPECT_EQ(f.app->emitted().back().event, "updates:changed");
  EXPECT_EQ(*f.state->latest_update_status->lock(), (Json{{"phase", "current"}}));
}

}  // namespace
}  // namespace vellumry
