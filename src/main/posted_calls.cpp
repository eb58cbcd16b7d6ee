#include "main/posted_calls.hpp"

#include <array>
#include <string_view>

#include "common/json_scan.hpp"
#include "main/command_runner.hpp"
#include "main/vault_commands.hpp"
#include "shell/invoke_message.hpp"
#include "vault/notebook/scanned_json.hpp"

namespace vellumry {
namespace {

// The two calls that carry a whole notebook: the save's document, the load's answer.
constexpr std::string_view kSaveCommand = "vault_save";
constexpr std::array<std::string_view, 2> kPostedCommands{kSaveCommand, "vault_load"};

// The save's arguments text is checked whole, but its document is not read into values
// here: the notebook reads of it only the notes that changed. Every other member is read.
Status read_posted_save(shell::InvokeRequest& request) {
  std::string& text = *request.args_text;
  auto members = scan_json_object(text);
  if (!members) {
    request.args_text.reset();
    return fail(shell::kRequestUnreadable);
  }
  Json args = Json::object();
  std::optional<JsonSpan> data;
  for (const JsonMemberSpan& found : *members) {
    auto key = member_key(found);
    std::optional<Json> value;
    // A repeated member is read as the reader reads it: its first place, its last value.
    if (key && *key == "data") {
      data = found.value;
      continue;
    }
    if (key) value = parse_json(std::string_view(text).substr(found.value.begin, found.value.end - found.value.begin));
    if (!value) {
      request.args_text.reset();
      return fail(shell::kRequestUnreadable);
    }
    args[*key] = std::move(*value);
  }
  request.args = std::move(args);
  if (!data) {
    request.args_text.reset();  // the command answers that its document is missing
    return {};
  }
  text.erase(data->end);
  text.erase(0, data->begin);
  return {};
}

}  // namespace

Status admit_posted_call(const CommandEntry& entry, shell::InvokeRequest& request, AppState& state) {
  bool named = false;
  for (std::string_view name : kPostedCommands) named = named || name == entry.name;
  if (!named || entry.route != CommandRoute::Task) {
    return fail("The command " + request.command + " cannot be posted.");
  }
  // The row's own check, before a text of many megabytes is read for a caller it refuses;
  // the command runs it again once the arguments are read, as for every call.
  CommandCall call{request, state, entry};
  if (auto checked = pass_caller_check(call); !checked) return fail(checked.error());
  return {};
}

Status read_posted_args(shell::InvokeRequest& request) {
  if (!request.args_text) return {};
  if (request.command == kSaveCommand) return read_posted_save(request);
  std::optional<Json> args = vault::parse_scanned_json(*request.args_text);
  request.args_text.reset();
  if (!args || !args->is_object()) return fail(shell::kRequestUnreadable);
  request.args = std::move(*args);
  return {};
}

namespace {

// A save sent as a plain call takes the posted save's way, its document written as text.
Status save_called_document(const shell::CallingWindow& window, AppState& state, const Json& data,
                            const std::optional<SaveStamp>& stamp) {
  Status answer;
  vault_save(
      window, state, compact_json(data), [&](const Status& saved) { answer = saved; }, stamp);
  return answer;
}

}  // namespace

void run_save_command(CommandCall& call) {
  const auto stamp = call.request.args ? save_stamp_of(*call.request.args) : std::nullopt;
  if (!call.request.args_text) {
    return run_command(
        call,
        [&stamp](const shell::CallingWindow& window, AppState& state, const Json& data) {
          return save_called_document(window, state, data, stamp);
        },
        kSavedDocument);
  }
  auto checked = pass_caller_check(call);
  if (!checked) return call.request.responder.reject(checked.error());
  vault_save(
      call.request.window, call.state, *call.request.args_text,
      [&](const Status& saved) { respond(call.request, to_answer(saved)); }, stamp);
}

}  // namespace vellumry
