/*
 * Turns a body's value into JSON, settles the call through its responder and runs the check its
 * row names. A passed check gives the sticky note's id for a sticky command and an empty optional
 * for a main-window one, so an empty optional is not a failure.
 */
#include "main/command_runner.hpp"

namespace vellumry {

Json encode(std::monostate) { return nullptr; }
Json encode(Json value) { return value; }
Json encode(std::string text) { return Json(std::move(text)); }
Json encode(bool value) { return Json(value); }
Json encode(std::optional<std::string> text) { return text ? Json(std::move(*text)) : Json(nullptr); }
Json encode(std::vector<std::string> texts) {
  // Starting from an explicit array makes an empty vector answer [] instead of null.
  Json list = Json::array();
  for (auto& text : texts) list.push_back(std::move(text));
  return list;
}

void respond(shell::InvokeRequest& request, const Result<Json>& outcome) {
  if (outcome) {
    request.responder.resolve(*outcome);
  } else {
    request.responder.reject(outcome.error());
  }
}

Result<std::optional<std::string>> pass_caller_check(const CommandCall& call) {
  switch (call.entry.caller) {
    case Caller::Main:
      if (auto trusted = require_main_window(call.request.window); !trusted) return fail(trusted.error());
      return std::optional<std::string>();
    case Caller::Sticky: {
      auto id = require_sticky_window(call.request.window, call.state);
      if (!id) return fail(id.error());
      return std::optional<std::string>(std::move(*id));
    }
  }
  return fail("The command " + call.request.command + " has no caller check.");
}

}  // namespace vellumry
