// The sticky-note commands through the dispatcher, against the fake shell: windows,
// records, relayed events and the window manager's close.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "main/sticky_window_open.hpp"
#include "sticky/sticky_store.hpp"
#include "support/command_fixture.hpp"
#include "support/notebook_fixture.hpp"
#include "support/vault_encrypted_fixture.hpp"

namespace vellumry {
namespace {

using test_support::CommandFixture;
using test_support::TempFolder;

// Drives the sticky commands as a window of the program would and checks the effects in three
// places: the fake app (its windows, its log and the events it emitted), the shared sticky store
// in `f.state`, and the command's answer. Each test starts with fresh state, an open test notebook
// and a new temporary folder. `dir` is declared before `f`, so the folder outlives the state that
// points into it. Window work is queued, so a test must pump or drain before it looks at a window.
struct StickyCommands : ::testing::Test {
  TempFolder dir;
  CommandFixture f;

  StickyCommands() {
    f.state->data_dir = dir / "data";
    f.state->webview_dir = dir / "webview";
    f.state->vault = std::make_shared<NotebookGuard>(test_support::open_test_vault(dir / "nb"));
  }

  // `label` names the calling window, which decides whether the command is allowed. This form
  // pumps queued window work while it waits; a test that needs that work to stay queued uses
  // `f.call` instead.
  shell::InvokeOutcome call(const std::string& label, const std::string& command, Json args = Json::object()) {
    return f.call_pumping(label, command, std::move(args));
  }
  // Uses EXPECT, not ASSERT, because a function that returns a value cannot use ASSERT. After a
  // failure the test goes on with the error value in place of the result.
  Json ok(const std::string& label, const std::string& command, Json args = Json::object()) {
    auto answer = call(label, command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.value;
    return answer.value;
  }
  // An error that is not a string comes back as JSON text, so a comparison fails with something
  // readable instead of `get` throwing.
  std::string refused(const std::string& label, const std::string& command, Json args = Json::object()) {
    auto answer = call(label, command, std::move(args));
    EXPECT_FALSE(answer.ok) << command;
    return answer.value.is_string() ? answer.value.get<std::string>() : compact_json(answer.value);
  }
  Json open(const std::string& id) { return ok("main", "sticky_open", {{"id", id}}); }
  // The ids are copied while the lock is held and keep the store's order, which several tests
  // compare exactly.
  std::vector<std::string> listed() {
    auto held = f.state->stickies->lock();
    std::vector<std::string> ids;
    for (const auto& r : held->stickies) ids.push_back(r.id);
    return ids;
  }
  // The id must be listed, since the result is dereferenced unchecked. The lock is a temporary
  // that lasts until the record has been copied out.
  sticky::StickyRecord record(const std::string& id) { return *sticky::find_sticky(*f.state->stickies->lock(), id); }
  // Matches by event name alone, whichever window received it, so tests check the label
  // themselves.
  std::vector<shell::EmittedEvent> emitted(const std::string& event) {
    std::vector<shell::EmittedEvent> found;
    for (auto& e : f.app->emitted()) {
      if (e.event == event) found.push_back(e);
    }
    return found;
  }
};

TEST_F(StickyCommands, OpenBuildsAHiddenFramelessWindowSizedAndPlacedFromItsRecord) {
  EXPECT_EQ(open("n1"), nullptr);
  auto w = f.app->window("sticky-n1");
  ASSERT_TRUE(w);
  const shell::WindowSpec& spec = w->spec;
  EXPECT_EQ(spec.url, "index.html?window=sticky");
  EXPECT_EQ(spec.title, "Sticky note - Vellumry");
  // A new record starts at 340 by 320, and the window takes its size from there.
  EXPECT_EQ(std::pair(spec.width, spec.height), std::pair(340, 320));
  EXPECT_EQ(spec.min_size, (std::pair{220, 160}));
  // The window is created hidden and shown only after its page has loaded, so the spec says hidden
  // while the window below is already visible.
  EXPECT_FALSE(spec.visible);
  EXPECT_FALSE(spec.decorations);
  EXPECT_TRUE(spec.resizable);
  EXPECT_FALSE(spec.maximizable);
  EXPECT_TRUE(spec.always_on_top);
  EXPECT_TRUE(spec.focused);
  EXPECT_EQ(spec.data_dir, dir / "webview");
  EXPECT_FALSE(spec.browser_args);
  EXPECT_FALSE(spec.on_navigation("https://example.com/"));
  EXPECT_TRUE(spec.on_navigation("vellumry://localhost/index.html"));
  EXPECT_FALSE(spec.on_navigation("http://vellumry.localhost/index.html"));
  // The page loaded (the fake loads at once): shown and focused, as asked.
  EXPECT_TRUE(w->visible);
  EXPECT_TRUE(w->focused);
  EXPECT_EQ(w->content_size, (std::pair<std::uint32_t, std::uint32_t>{340, 320}));
  EXPECT_FALSE(w->position) << "a new record has no place of its own";
  EXPECT_EQ(listed(), std::vector<std::string>{"n1"});
  // Opening a note adds a record, so the layout now needs saving.
  EXPECT_TRUE(f.state->stickies->lock()->dirty);

  // Saved places: kept while the title strip is reachable, else left to the system.
  f.state->stickies->with([](sticky::StickyStore& s) {
    s.stickies.push_back({.id = "on", .x = 100, .y = 50, .width = 500, .height = 400, .on_top = false});
    // With x at 5000 the note lies outside the fake's screen. It is still opened, but without a
    // position.
    s.stickies.push_back({.id = "off", .x = 5000, .y = 50});
  });
  // "n1" already has a window, yet it is part of the answer: the list names the notes that are
  // open afterwards, in record order.
  EXPECT_EQ(ok("main", "sticky_restore"), Json::array({"n1", "on", "off"}));
  auto on = f.app->window("sticky-on");
  EXPECT_EQ(on->position, (std::pair<std::int32_t, std::int32_t>{100, 50}));
  EXPECT_EQ(on->content_size, (std::pair<std::uint32_t, std::uint32_t>{500, 400}));
  EXPECT_FALSE(on->always_on_top);
  EXPECT_FALSE(on->focused) << "a restore does not take focus";
  EXPECT_FALSE(f.app->window("sticky-off")->position);
}

TEST_F(StickyCommands, TestModeViewsStayHiddenAndAreAutomationControlled) {
  // With the test folder set, the page load no longer shows the window and the view is built for
  // automation. The browser arguments reach the spec unchanged.
  f.state->test_folder = "/tmp/test";
  f.state->browser_args = "--remote-debugging-port=9333";
  open("n1");
  auto w = f.app->window("sticky-n1");
  EXPECT_FALSE(w->visible);
  EXPECT_TRUE(w->spec.automation);
  EXPECT_EQ(w->spec.browser_args, "--remote-debugging-port=9333");
  // Opening the note again still takes it out of the minimised state, but must not make it visible
  // either.
  f.app->set_minimized("sticky-n1", true);
  open("n1");
  EXPECT_FALSE(f.app->window("sticky-n1")->minimized);
  EXPECT_FALSE(f.app->window("sticky-n1")->visible);
}

TEST_F(StickyCommands, OpeningAnOpenNoteOnlyBringsItForward) {
  open("n1");
  f.app->set_minimized("sticky-n1", true);
  // Sent after minimising on purpose: the same move on a normal window would be stored.
  f.app->send_window_event("sticky-n1", {.kind = shell::WindowEvent::Moved, .x = 300, .y = 200});
  // Only log entries added after this point are compared, so the "create" of the first open does
  // not count and a second one would show up.
  const auto before = f.app->log().size();
  open("n1");
  auto log = f.app->log();
  EXPECT_EQ(std::vector<std::string>(log.begin() + before, log.end()),
            (std::vector<std::string>{"unminimize sticky-n1", "show sticky-n1", "focus sticky-n1"}));
  EXPECT_FALSE(record("n1").x) << "a move while minimised is not saved";
}

TEST_F(StickyCommands, TwoOpensOfOneNoteAtOnceGiveOneWindowAndNoError) {
  // Both commands are invoked before either is pumped, so the second arrives while the first may
  // still be waiting for its window.
  auto first = f.app->invoke("main", "sticky_open", {{"id", "n1"}});
  auto second = f.app->invoke("main", "sticky_open", {{"id", "n1"}});
  auto a = f.pump_until_answered(std::move(first), "first open");
  auto b = f.pump_until_answered(std::move(second), "second open");
  EXPECT_TRUE(a.ok) << a.value;
  EXPECT_TRUE(b.ok) << b.value;
  auto log = f.app->log();
  // Both calls succeed, but they must share one window and one record.
  EXPECT_EQ(std::count(log.begin(), log.end(), "create sticky-n1"), 1);
  EXPECT_EQ(listed(), std::vector<std::string>{"n1"});
}

TEST_F(StickyCommands, OpenRefusalsAndAFailedBuild) {
  // An underscore is not allowed in a sticky id.
  EXPECT_EQ(refused("main", "sticky_open", {{"id", "a_b"}}), "That note cannot be opened as a sticky note.");
  f.state->stickies->with([](sticky::StickyStore& s) {
    // Fills the list directly, without windows. The ids n0 to n23 make 24 records, so "n24" would
    // be the 25th.
    for (int i = 0; i < 24; ++i) s.stickies.push_back({.id = "n" + std::to_string(i)});
  });
  EXPECT_EQ(refused("main", "sticky_open", {{"id", "n24"}}),
            "You can keep up to 24 sticky notes open. Close one first.");
  EXPECT_FALSE(f.app->has_window("sticky-n24"));

  // Going down to 23 records lets the next open pass the limit check and fail at building the
  // window instead.
  f.state->stickies->with([](sticky::StickyStore& s) { s.stickies.pop_back(); });
  f.app->fail_operation("create", "The window could not be built.");
  EXPECT_EQ(refused("main", "sticky_open", {{"id", "new"}}), "The window could not be built.");
  // The record is added before the window is built, and a failed build does not take it back.
  EXPECT_TRUE(sticky::is_sticky_open(*f.state->stickies->lock(), "new")) << "the record stays for the next restore";
}

TEST_F(StickyCommands, RestoreAnswersOpenedIdsInListOrderAndSkipsFailures) {
  EXPECT_EQ(ok("main", "sticky_restore"), Json::array());
  f.state->stickies->with([](sticky::StickyStore& s) {
    for (const char* id : {"zeta", "alpha", "mid"}) s.stickies.push_back({.id = id});
  });
  f.open_window("sticky-alpha");  // already open: counted, not rebuilt
  // Set after the alpha window exists, because from here on building a window fails. Both "zeta"
  // and "mid" run into it, and the restore still succeeds with the rest.
  f.app->fail_operation("create", "no more windows");
  EXPECT_EQ(ok("main", "sticky_restore"), Json::array({"alpha"}));
  // Failed notes keep their records and their places in the list, so a later restore can try them
  // again.
  EXPECT_EQ(listed(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

TEST_F(StickyCommands, ALockedNotebookOpensNothing) {
  f.state->vault = std::make_shared<NotebookGuard>(test_support::locked_copy(dir / "enc"));
  EXPECT_EQ(refused("main", "sticky_open", {{"id", "n1"}}), "Unlock your notebook first.");
  EXPECT_EQ(refused("main", "sticky_restore"), "Unlock your notebook first.");
  // The lock check comes before registration, so a refused open leaves no record behind.
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(f.app->window_labels(), std::vector<std::string>{"main"});
}

TEST_F(StickyCommands, NothingIsBuiltOnceTheNotebookWindowIsGone) {
  ASSERT_TRUE(f.app->destroy("main"));
  f.app->drain();
  // Called directly and on another thread, because the call waits for work that this thread has to
  // drain. Running it here would block both sides.
  auto opening = std::async(std::launch::async, [&] {
    return open_sticky_window(f.app, *f.state, sticky::StickyRecord{.id = "late"}, true);
  });
  while (opening.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) f.app->drain();
  auto opened = opening.get();
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "The notebook window has closed, so the sticky note was not opened.");
  EXPECT_TRUE(f.app->window_labels().empty());
}

TEST_F(StickyCommands, SendRelaysTheNoteUnchangedToItsWindowOnly) {
  open("n1");
  // "other" has no record. The command still answers null, and nothing is emitted.
  EXPECT_EQ(ok("main", "sticky_send", {{"id", "other"}, {"note", Json::object({{"b", 1}})}}), nullptr);
  // One character more than 4 MiB (4,194,304), which is too large to relay.
  const std::string huge(4'194'305, 'x');
  EXPECT_EQ(ok("main", "sticky_send", {{"id", "n1"}, {"note", huge}}), nullptr);
  EXPECT_TRUE(emitted("sticky:note").empty()) << "unlisted and oversized notes are dropped";

  // "b" stands before "a" to show that the relayed note keeps its key order.
  auto note = parse_json(R"({"b":1,"a":2})");
  ok("main", "sticky_send", {{"id", "n1"}, {"note", *note}});
  // A null note is a value of its own and is passed on, not treated as absent.
  ok("main", "sticky_send", {{"id", "n1"}, {"note", nullptr}});
  auto sent = emitted("sticky:note");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].label, "sticky-n1");
  EXPECT_EQ(compact_json(sent[0].payload), R"({"b":1,"a":2})");
  EXPECT_EQ(sent[1].payload, nullptr);
}

TEST_F(StickyCommands, StickyWindowCommandsReachTheNotebookWindow) {
  open("n1");
  (void)f.app->minimize("main");
  EXPECT_EQ(ok("sticky-n1", "sticky_ready"), nullptr);
  // This is the largest unsigned 64-bit number. A detour through a signed integer or a double
  // would change it, so the test expects the same digits in the event.
  EXPECT_EQ(ok("sticky-n1", "sticky_edit", {{"body", "é"}, {"seq", *parse_json("18446744073709551615")}}), nullptr);
  EXPECT_EQ(ok("sticky-n1", "sticky_reveal"), nullptr);
  // Keeps the order of emission, so the comparison also proves that the three events arrive in the
  // order of the commands. The id in each one comes from the calling window, as no command passes
  // it.
  std::vector<std::string> to_main;
  for (const auto& e : f.app->emitted()) {
    if (e.label == "main") to_main.push_back(e.event + " " + compact_json(e.payload));
  }
  EXPECT_EQ(to_main, (std::vector<std::string>{
                         R"(sticky:request "n1")",
                         R"(sticky:edit {"id":"n1","body":"é","seq":18446744073709551615})",
                         R"(sticky:reveal "n1")",
                     }));
  auto main = f.app->window("main");
  // The notebook window was minimised before the commands ran, so it has been brought back and
  // focused by them.
  EXPECT_FALSE(main->minimized);
  EXPECT_TRUE(main->focused);

  // Unlike an oversized `sticky_send`, which is dropped silently, an oversized edit is answered
  // with an error, so the page learns that its text was not taken.
  EXPECT_EQ(refused("sticky-n1", "sticky_edit", {{"body", std::string(4'194'305, 'a')}, {"seq", 1}}),
            "This note is too long to edit here.");
}

TEST_F(StickyCommands, PinChangesTheWindowFirstAndTheRecordOnlyWhenThatWorked) {
  open("n1");
  // The answer is the new pin state, and window and record both follow it.
  EXPECT_EQ(ok("sticky-n1", "sticky_pin", {{"onTop", false}}), false);
  EXPECT_FALSE(f.app->window("sticky-n1")->always_on_top);
  EXPECT_FALSE(record("n1").on_top);
  EXPECT_EQ(ok("sticky-n1", "sticky_pinned"), false);

  // The window refuses the change, so the record must keep false. Had the record been written
  // first, it would now disagree with the window.
  f.app->fail_operation("on_top", "The window manager refused.");
  EXPECT_EQ(refused("sticky-n1", "sticky_pin", {{"onTop", true}}), "The window manager refused.");
  EXPECT_FALSE(record("n1").on_top);
}

TEST_F(StickyCommands, CloseAndForgetRemoveTheRecordAndTheWindow) {
  open("n1");
  open("n2");
  EXPECT_EQ(ok("sticky-n1", "sticky_close"), nullptr);
  // Without pumping, so that the destroy is still queued when the late edit comes.
  EXPECT_EQ(f.call("main", "sticky_forget", {{"id", "n2"}}).value, nullptr);
  // Forgetting an id that was never listed is not an error.
  EXPECT_EQ(f.call("main", "sticky_forget", {{"id", "never listed"}}).value, nullptr);
  // A late edit from the forgotten note's page, before its window is gone.
  auto late = f.call("sticky-n2", "sticky_edit", {{"body", "late"}, {"seq", 3}});
  // The window still exists here, but its record is gone, and the record is what decides whether
  // an edit is accepted.
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.value, "This sticky note was closed.");
  // Runs the queued destroys; only now do the windows disappear.
  f.app->drain();
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(f.app->window_labels(), std::vector<std::string>{"main"});
}

TEST_F(StickyCommands, CallerChecksKeepTheTwoKindsOfWindowApart) {
  open("n1");
  // A sticky window may neither open other notes nor load the notebook, and the notebook window
  // may not use the commands meant for a sticky page.
  EXPECT_EQ(refused("sticky-n1", "sticky_open", {{"id", "n2"}}), "Untrusted notebook request.");
  EXPECT_EQ(refused("sticky-n1", "vault_load"), "Untrusted notebook request.");
  EXPECT_EQ(refused("main", "sticky_pin", {{"onTop", true}}), "Untrusted sticky note request.");
  EXPECT_EQ(refused("main", "sticky_edit", {{"body", "x"}, {"seq", 1}}), "Untrusted sticky note request.");
  EXPECT_TRUE(record("n1").on_top);
}

TEST_F(StickyCommands, WindowEventsUpdateTheRecordAndALockKeepsIt) {
  open("n1");
  f.app->send_window_event("sticky-n1", {.kind = shell::WindowEvent::Moved, .x = 40, .y = 30});
  // The width of 150 is raised to the minimum of 200, while the height of 600 is within range and
  // stored as it is.
  f.app->send_window_event("sticky-n1", {.kind = shell::WindowEvent::Resized, .width = 150, .height = 600});
  f.app->set_minimized("sticky-n1", true);
  // This move and the resize after it come while the window is minimised, so neither may replace
  // the saved 40, 30 and 200 by 600.
  f.app->send_window_event("sticky-n1", {.kind = shell::WindowEvent::Moved, .x = -32000, .y = -32000});
  f.app->send_window_event("sticky-n1", {.kind = shell::WindowEvent::Resized, .width = 1, .height = 1});
  auto r = record("n1");
  EXPECT_EQ(std::tuple(*r.x, *r.y, r.width, r.height), std::tuple(40, 30, 200u, 600u));

  // Locking destroys the windows without a close request: the records stay.
  ASSERT_TRUE(ok("main", "vault_lock").is_null());
  f.app->drain();
  EXPECT_FALSE(f.app->has_window("sticky-n1"));
  EXPECT_EQ(listed(), std::vector<std::string>{"n1"});
  // The kept record is enough to build the window again.
  EXPECT_EQ(ok("main", "sticky_restore"), Json::array({"n1"}));
  EXPECT_TRUE(f.app->has_window("sticky-n1"));
}

TEST_F(StickyCommands, TheWindowManagersCloseWaitsForThePageThenForcesIt) {
  open("n1");
  ASSERT_TRUE(f.app->request_close("sticky-n1"));
  // Lets the close handler run. It refuses the close, asks the page to finish and starts the grace
  // period.
  f.app->drain();
  EXPECT_TRUE(f.app->has_window("sticky-n1")) << "the close is refused at first";
  ASSERT_EQ(emitted("sticky:close-request").size(), 1u);
  EXPECT_EQ(emitted("sticky:close-request")[0].label, "sticky-n1");
  // The page's last edit still gets through, then the page closes itself.
  EXPECT_EQ(ok("sticky-n1", "sticky_edit", {{"body", "last words"}, {"seq", 9}}), nullptr);
  // The first request is still waiting for the page, so this one must neither send another event
  // nor close the window.
  ASSERT_TRUE(f.app->request_close("sticky-n1"));
  f.app->drain();
  EXPECT_EQ(emitted("sticky:close-request").size(), 1u) << "a second close while waiting asks nothing new";
  EXPECT_EQ(ok("sticky-n1", "sticky_close"), nullptr);
  f.app->drain();
  // Runs the delayed step of the first request after the page has already closed itself; it must
  // find nothing left to do.
  f.app->run_delayed();
  EXPECT_TRUE(listed().empty());
  EXPECT_FALSE(f.app->has_window("sticky-n1"));

  // A page that never answers: removed and destroyed after the grace period.
  open("n2");
  ASSERT_TRUE(f.app->request_close("sticky-n2"));
  f.app->drain();
  // During the grace period the note is still listed; only the delayed step removes it.
  EXPECT_EQ(listed(), std::vector<std::string>{"n2"});
  f.app->run_delayed();
  EXPECT_TRUE(listed().empty());
  EXPECT_FALSE(f.app->has_window("sticky-n2"));

  // A window destroyed with the others during the grace period keeps its record.
  open("n3");
  ASSERT_TRUE(f.app->request_close("sticky-n3"));
  f.app->drain();
  // Destroying the window directly is not a close by the user. The delayed step then finds the
  // window gone and must leave the record for the next restore.
  ASSERT_TRUE(f.app->destroy("sticky-n3"));
  f.app->drain();
  f.app->run_delayed();
  EXPECT_EQ(listed(), std::vector<std::string>{"n3"});
}

}  // namespace
}  // namespace vellumry
