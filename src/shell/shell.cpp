/*
 * Decides what becomes of a page's call and how its answer gets back. route_invoke has the
 * command, window label and page checked for admission, then rejects the call, runs a built-in
 * event command or passes the request to the program's handler. The answer goes through a
 * Responder, which gives up its sink on first use: a second answer does nothing, and a call
 * dropped unanswered is rejected.
 */
#include "shell/shell.hpp"

#include "shell/admission.hpp"

namespace vellumry::shell {

Responder::Responder(Sink sink) : sink_(std::move(sink)) {}

// The source must end up empty: a moved-from callable may still test as set, and the source's
// destructor would then answer too.
Responder::Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The call held until now is answered first, as the assignment drops its sink.
    if (sink_) send(false, compact_json(Json("The command ended without an answer.")));
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) send(false, compact_json(Json("The command ended without an answer.")));
}

void Responder::send(bool ok, std::string json) {
  // Emptied before the sink runs, so a sink that comes back to this responder finds nothing left
  // to send.
  auto sink = std::exchange(sink_, nullptr);
  if (sink) sink(ok, std::move(json));
}

void Responder::resolve(const Json& value) { send(true, compact_json(value)); }
// The text goes out as it stands, so it must already be JSON.
void Responder::resolve_text(std::string json) { send(true, std::move(json)); }
void Responder::reject(const std::string& text) { send(false, compact_json(Json(text))); }

Result<std::string> CallingWindow::current_url() const {
  if (!app) return fail("The calling window is not available.");
  return app->current_url(label, view_id);
}

std::string command_not_found_text(const std::string& command) { return "Command " + command + " not found"; }

namespace {

constexpr std::string_view kListen = "shell:event.listen";
constexpr std::string_view kUnlisten = "shell:event.unlisten";

void run_builtin(InvokeRequest& request, const BuiltinEvents& builtins) {
  // Raw arguments count as an empty object here, so the checks below reject them for the missing
  // member.
  const Json args = request.args.value_or(Json::object());
  if (request.command == kListen) {
    auto event = string_member(args, "event");
    if (!event || event->empty()) return request.responder.reject("An event name is required.");
    auto id = builtins.subscribe(*event);
    if (!id) return request.responder.reject(id.error());
    return request.responder.resolve(*id);
  }
  if (request.command == kUnlisten) {
    const Json* id = member(args, "id");
    // Values such as -1 or "7" are refused here, before the conversion to an unsigned id.
    if (!id || !id->is_number_unsigned()) return request.responder.reject("A subscription id is required.");
    auto done = builtins.unsubscribe(id->get<std::uint64_t>());
    if (!done) return request.responder.reject(done.error());
    return request.responder.resolve(nullptr);
  }
  request.responder.reject(command_not_found_text(request.command));
}

}  // namespace

void route_invoke(const AppContext& context, const InvokeHandler& handler, InvokeRequest request,
                  const std::string& page_url, const BuiltinEvents& builtins) {
  const bool local = is_local_page(context, page_url);
  switch (admit(context, request.command, request.window.label, local)) {
    case Admission::Refused:
      request.responder.reject(request.command + " not allowed on window \"" + request.window.label +
                               "\" for this page");
      return;
    case Admission::BuiltinAllowed: run_builtin(request, builtins); return;
    case Admission::ApplicationCommand:
      if (!handler || !handler(request)) {
        // A handler that answers and still returns false keeps its own answer.
        if (!request.responder.answered()) request.responder.reject(command_not_found_text(request.command));
      }
      return;
  }
}

}  // namespace vellumry::shell
