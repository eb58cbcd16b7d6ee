#pragma once
// Page calls whose arguments or answer are too large for the message channel to carry
// quickly (a whole notebook): the page hands the arguments object as JSON text over
// another way (the web process module's memory file), with the command and its window's
// call token, and gets the answer in the message reply's form. Only the transport differs:
// the call then goes through the same admission and the program's dispatcher as a message,
// and the program reads the text off the UI thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/context.hpp"
#include "shell/shell.hpp"

namespace vellumry::shell {

// Where pages once posted such calls to their own scheme; refused now without a look at the
// body, which the engine cannot hand over safely.
inline constexpr std::string_view kPostedCallPath = "/.bridge/call";

// The window a call came from, as the shell knows it.
struct PostedCallWindow {
  CallingWindow caller;
  std::string page_url;   // the page it shows now
  std::string token;      // given to its pages; empty: it posts no calls
  std::uint64_t cap = 0;  // its WindowSpec's posted_call_cap
};

// What the request brought, as the engine hands it over.
struct PostedCall {
  std::string method;
  std::optional<std::string> origin;   // the Origin header; a same-origin request has none
  std::optional<std::string> token;    // the window's call token
  std::optional<std::string> command;  // the command's name
  std::string body;                    // the arguments object as JSON text
};

// A call refused before the program sees it: the HTTP status and a sentence. The page
// then sends the call as a message, where the usual checks answer it.
struct PostedCallRefusal {
  int status = 403;
  std::string text;
};

// The transport's own checks, each before the body is read: a POST, from the window's
// page (no Origin but the application's own), carrying that window's token, naming an
// application command (never a built-in of the shell).
std::optional<PostedCallRefusal> check_posted_call_head(const AppContext& context, const PostedCall& call,
                                                        std::string_view window_token);

// A body longer than the window's cap is refused with 413.
std::optional<PostedCallRefusal> check_posted_call_size(std::uint64_t body_bytes, std::uint64_t cap);

// Checks the call and hands it to the program as an InvokeRequest whose arguments are
// still text; `responder` is then taken and answers it. When a check fails, answers the
// refusal and leaves `responder` untouched.
std::optional<PostedCallRefusal> route_posted_call(const AppContext& context, const InvokeHandler& handler,
                                                   PostedCall call, const PostedCallWindow& window,
                                                   Responder& responder);

}  // namespace vellumry::shell
