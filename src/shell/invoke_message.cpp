/*
 * Turns the JSON text of a page's call into a command with its arguments, and an outcome into a
 * one-character flag followed by JSON.
 */
#include "shell/invoke_message.hpp"

namespace vellumry::shell {

Result<InvokeMessage> decode_invoke_message(std::string_view text) {
  auto message = parse_json(text);
  if (!message || !message->is_object()) return fail(kRequestUnreadable);
  auto command = string_member(*message, "cmd");
  if (!command) return fail(kRequestUnreadable);
  InvokeMessage decoded{std::move(*command), std::nullopt};
  if (!member(*message, "raw")) {
    const Json* given = member(*message, "args");
    // Missing "args" become an empty object, so absent args keep meaning a raw call.
    decoded.args = given ? *given : Json::object();
  }
  return decoded;
}

std::string reply_text(bool ok, std::string json) {
  json.insert(json.begin(), ok ? '1' : '0');
  return json;
}

}  // namespace vellumry::shell
