#include "main/posted_calls.hpp"

#include <array>
#include <string_view>

#include "main/command_runner.hpp"
#include "shell/invoke_message.hpp"
#include "vault/scanned_json.hpp"

namespace vellumry {
namespace {

// A load's answer comes back faster as a message's reply than as a response body (measured
// at 10,000 notes), so only the save, whose document is the large part, is posted.
constexpr std::array<std::string_view, 1> kPostedCommands{"vault_save"};

}  // namespace

Status admit_posted_call(const CommandEntry& entry, shell::InvokeRequest& request, AppState& state) {
  bool named = false;
  for (std::string_view name : kPostedCommands) named = named || name == entry.name;
  if (!named || entry.route != CommandRoute::Task) {
    return fail("The command " + request.command + " cannot be posted.");
  }
  // The row's own check, before a text of many megabytes is read for a caller it refuses;
  // the command runs it again once the arguments are read, as for every call.
  CommandCall call{request, state, entry.caller};
  if (auto checked = pass_caller_check(call); !checked) return fail(checked.error());
  return {};
}

Status read_posted_args(shell::InvokeRequest& request) {
  if (!request.args_text) return {};
  std::optional<Json> args = vault::parse_scanned_json(*request.args_text);
  request.args_text.reset();
  if (!args || !args->is_object()) return fail(shell::kRequestUnreadable);
  request.args = std::move(*args);
  return {};
}

}  // namespace vellumry
