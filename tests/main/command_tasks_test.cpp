// Command calls through the registered dispatcher. A call that gets past its arguments
// is sent from a window its caller check refuses, so the check's answer shows that the
// arguments were read, whatever the body does once it is filled in.
#include <gtest/gtest.h>

#include <set>

#include "support/command_fixture.hpp"

using namespace vellumry;
using vellumry::test_support::CommandFixture;

namespace {

// These are the two refusals of the caller checks: kNotebook answers a sticky window that calls a
// notebook command, and kSticky answers the main window when it calls a sticky command.
constexpr const char* kNotebook = "Untrusted notebook request.";
constexpr const char* kSticky = "Untrusted sticky note request.";

// Numbers go through the program's own parser, so a case holds what JSON text yields and not what
// a C++ literal converts to.
Json parse(const char* text) { return parse_json(text).value(); }

// Valid arguments of every command that reads any.
Json valid_args(const std::string& command) {
  // For vault_move and update_install the data is optional: the argument cases below reach the
  // caller check without it, while vault_save is refused when the key is absent.
  if (command == "vault_save" || command == "vault_move" || command == "update_install")
    return {{"data", Json::object()}};
  if (command == "vault_encrypt") return {{"password", "correct horse"}, {"data", Json::object()}};
  if (command == "vault_unlock") return {{"password", "correct horse"}};
  if (command == "vault_password") return {{"current", "a"}, {"next", "b"}};
  if (command == "sticky_open" || command == "sticky_forget") return {{"id", "n1"}};
  // The note may be null, but its key must be present; leaving it out is an argument error.
  if (command == "sticky_send") return {{"id", "n1"}, {"note", nullptr}};
  if (command == "sticky_edit") return {{"body", "text"}, {"seq", 1}};
  if (command == "sticky_pin") return {{"onTop", true}};
  if (command == "window_close_finish") return {{"saved", true}};
  // A command not named above gets no arguments. If a new command has a required argument, it
  // needs a branch here, or the caller check test receives an argument error where it expects a
  // refusal.
  return Json::object();
}

// Commands that belong to a sticky window. The caller check test takes a command outside this list
// for a notebook command, so a new sticky command has to be added here too.
const char* kStickyWindowCommands[] = {"sticky_ready", "sticky_edit",   "sticky_reveal", "sticky_close",
                                       "sticky_pin",   "sticky_pinned", "sticky_drag",   "sticky_flushed"};

}  // namespace

// Walks the command table itself, so a newly registered command is covered at once. Arguments are
// valid throughout, which leaves the caller check as the source of each refusal.
TEST(CommandTasks, EveryCommandRunsItsCallerCheck) {
  CommandFixture f;
  f.open_sticky("n1");
  f.open_window("sticky-closed");  // a sticky window whose note is no longer listed
  std::set<std::string> sticky_side(std::begin(kStickyWindowCommands), std::end(kStickyWindowCommands));
  // Taken after both windows were opened, so their creation is already in the log and does not
  // count as a difference.
  const auto log_before = f.app->log();

  for (const auto& entry : command_table()) {
    const std::string name(entry.name);
    if (sticky_side.contains(name)) {
      auto from_main = f.call("main", name, valid_args(name));
      EXPECT_FALSE(from_main.ok) << name;
      EXPECT_EQ(from_main.value, kSticky) << name;
      // The label alone is not enough: this window is of the sticky kind, but its note is not
      // listed, and it gets a text of its own instead of kSticky.
      auto from_closed = f.call("sticky-closed", name, valid_args(name));
      EXPECT_EQ(from_closed.value, "This sticky note was closed.") << name;
    } else {
      auto from_sticky = f.call("sticky-n1", name, valid_args(name));
      EXPECT_FALSE(from_sticky.ok) << name;
      EXPECT_EQ(from_sticky.value, kNotebook) << name;
    }
  }
  // Queued work has to run before the logs are compared, or a window call left in the queue would
  // go unnoticed.
  f.app->drain();
  EXPECT_EQ(f.app->log(), log_before) << "a refused command touched a window";
}

// Each case calls from the wrong kind of window. A refusal from the caller check therefore means
// the arguments were accepted, and an argument error means reading stopped earlier. With body 5
// and seq "x" both are wrong, and the answer names body, the first one read.
TEST(CommandTasks, ArgumentsAreReadInOrderBeforeTheBodyRuns) {
  CommandFixture f;
  f.open_sticky("n1");
  struct Case {
    const char* window;
    const char* command;
    Json args;
    const char* answer;  // the body's caller check, or a part of the argument error
  };
  // The seq rows mark the range of an unsigned 64-bit number: 0 and 18446744073709551615 (2^64 -
  // 1) are accepted. -1 is an integer outside the range and gets "invalid value", while 1.5, 1e3,
  // "7" and null are the wrong kind and get "must be". 1e3 is refused although its value is whole.
  const Case cases[] = {
      {"main", "sticky_edit", {{"body", "b"}, {"seq", parse("0")}}, kSticky},
      {"main", "sticky_edit", {{"body", "b"}, {"seq", parse("18446744073709551615")}}, kSticky},
      {"main",
       "sticky_edit",
       {{"body", "b"}, {"seq", parse("-1")}},
       "\"seq\" of the command sticky_edit has an invalid value"},
      {"main", "sticky_edit", {{"body", "b"}, {"seq", parse("1.5")}}, "\"seq\" of the command sticky_edit must be"},
      {"main", "sticky_edit", {{"body", "b"}, {"seq", parse("1e3")}}, "\"seq\" of the command sticky_edit must be"},
      {"main", "sticky_edit", {{"body", "b"}, {"seq", "7"}}, "\"seq\" of the command sticky_edit must be"},
      {"main", "sticky_edit", {{"body", "b"}, {"seq", nullptr}}, "\"seq\" of the command sticky_edit must be"},
      {"main", "sticky_edit", {{"body", 5}, {"seq", "x"}}, "\"body\" of the command sticky_edit"},
      {"main", "sticky_pin", Json::object(), "sticky_pin is missing its required argument \"onTop\""},
      {"main", "sticky_pin", {{"onTop", nullptr}}, "\"onTop\" of the command sticky_pin must be a boolean"},
      {"main", "sticky_pin", {{"onTop", 0}}, "\"onTop\" of the command sticky_pin must be a boolean"},
      {"main", "sticky_pin", {{"onTop", 1}}, "\"onTop\" of the command sticky_pin must be a boolean"},
      {"main", "sticky_pin", {{"onTop", "true"}}, "\"onTop\" of the command sticky_pin must be a boolean"},
      {"main", "sticky_pin", {{"onTop", false}}, kSticky},
      {"sticky-n1", "sticky_open", {{"id", 42}}, "\"id\" of the command sticky_open must be a text, not the number 42"},
      {"sticky-n1", "sticky_open", {{"id", ""}}, kNotebook},
      {"sticky-n1", "sticky_send", {{"id", "n1"}}, "sticky_send is missing its required argument \"note\""},
      {"sticky-n1", "sticky_send", {{"id", "n1"}, {"note", nullptr}}, kNotebook},
      {"sticky-n1", "vault_save", Json::object(), "vault_save is missing its required argument \"data\""},
      {"sticky-n1", "vault_save", {{"data", nullptr}}, kNotebook},
      {"sticky-n1", "vault_encrypt", Json::object(), "vault_encrypt is missing its required argument \"password\""},
      {"sticky-n1", "vault_encrypt", {{"password", 5}, {"data", nullptr}}, "\"password\" of the command vault_encrypt"},
      {"sticky-n1", "vault_encrypt", {{"password", ""}, {"data", nullptr}}, kNotebook},
      {"sticky-n1", "vault_password", {{"current", "a"}}, "vault_password is missing its required argument \"next\""},
      {"sticky-n1", "vault_move", Json::object(), kNotebook},
      {"sticky-n1", "vault_move", {{"data", nullptr}}, kNotebook},
      {"sticky-n1", "update_install", Json::object(), kNotebook},
      {"sticky-n1", "update_install", {{"data", nullptr}, {"app", "ignored"}}, kNotebook},
      {"sticky-n1", "vault_load", {{"data", 1}}, kNotebook},  // keys it does not read are ignored
  };
  for (const auto& c : cases) {
    auto outcome = f.call(c.window, c.command, c.args);
    ASSERT_FALSE(outcome.ok) << c.command << " " << c.args.dump();
    // The text is extracted on the next step, which needs a string, so any other kind of answer
    // ends the test here with its content printed.
    ASSERT_TRUE(outcome.value.is_string()) << outcome.value.dump();
    EXPECT_NE(outcome.value.get<std::string>().find(c.answer), std::string::npos)
        << c.command << " " << c.args.dump() << " answered " << outcome.value.dump();
  }
}

// Compares the encoded text and not the parsed value, so key order counts too: version, phase,
// progress is the order of insertion, not the alphabetical one.
TEST(CommandTasks, AnswersEncodeTheBodysValue) {
  CommandFixture f;
  *f.state->latest_update_status->lock() = Json{{"version", "1.3.3"}, {"phase", "idle"}, {"progress", 0}};
  auto status = f.call("main", "update_status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(compact_json(status.value), R"({"version":"1.3.3","phase":"idle","progress":0})");
}
