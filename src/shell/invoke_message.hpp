#pragma once
// The text a page posts for one call: {"cmd": name, "args": {...}}, or {"cmd", "raw": true}
// when the page could not express its arguments as JSON.
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry::shell {

inline constexpr const char* kRequestUnreadable = "The request could not be read.";

struct InvokeMessage {
  std::string command;
  // Absent when the page sent its arguments raw: every argument then fails to read.
  std::optional<Json> args;
};

// The call a message asks for; a message that is not a JSON object with a "cmd" text
// answers kRequestUnreadable (an empty name is a command that is not found).
Result<InvokeMessage> decode_invoke_message(std::string_view text);

// The text that answers a call: "1" and the value's JSON when it resolved, "0" and the
// rejection's JSON when it did not.
std::string reply_text(bool ok, std::string json);

}  // namespace vellumry::shell
