#include "shell/posted_call.hpp"

#include "shell/admission.hpp"

namespace vellumry::shell {
namespace {

// Compares every byte whatever the first difference, so the time taken tells nothing of
// how much of a guess was right.
bool same_token(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

PostedCallRefusal refused(int status, std::string text) { return {status, std::move(text)}; }

}  // namespace

std::optional<PostedCallRefusal> check_posted_call_head(const AppContext& context, const PostedCall& call,
                                                        std::string_view window_token) {
  if (call.method != "POST") return refused(405, "Calls are posted.");
  // The engine names the origin of a request from another one (a frame of another site,
  // a sandboxed frame as "null"); the window's own page sends none.
  if (call.origin && *call.origin != context.scheme + "://" + context.entry_host) {
    return refused(403, "The call does not come from the application's page.");
  }
  // Only the window's own page was given its token, at the start of each document.
  if (window_token.empty() || !call.token || !same_token(*call.token, window_token)) {
    return refused(403, "The call does not carry this window's token.");
  }
  if (!call.command || call.command->empty() || call.command->starts_with(kBuiltinPrefix)) {
    return refused(400, "The call names no application command.");
  }
  return std::nullopt;
}

std::optional<PostedCallRefusal> check_posted_call_size(std::uint64_t body_bytes, std::uint64_t cap) {
  if (body_bytes > cap) return refused(413, "The call is too large.");
  return std::nullopt;
}

std::optional<PostedCallRefusal> route_posted_call(const AppContext& context, const InvokeHandler& handler,
                                                   PostedCall call, const PostedCallWindow& window,
                                                   Responder& responder) {
  if (auto refusal = check_posted_call_head(context, call, window.token)) return refusal;
  if (auto refusal = check_posted_call_size(call.body.size(), window.cap)) return refusal;
  InvokeRequest request{std::move(*call.command), std::nullopt, window.caller, std::move(responder),
                        std::move(call.body)};
  // Built-ins were refused above, so these are never reached.
  BuiltinEvents none{[](const std::string&) -> Result<Json> { return fail("Not available."); },
                     [](std::uint64_t) -> Status { return fail("Not available."); }};
  route_invoke(context, handler, std::move(request), window.page_url, none);
  return std::nullopt;
}

}  // namespace vellumry::shell
