/*
 * Runs the body of a task command given nothing but its request. One template finds the
 * application state through the request's window, reads the arguments, calls the body and answers;
 * most functions at the end only bind a body to its keys. Each path through the template ends in a
 * single resolve or reject, and the local shared pointer keeps the state alive until the answer is
 * given.
 */
#include "main/command_tasks.hpp"

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "main/app_state.hpp"
#include "main/command_args.hpp"
#include "main/link_commands.hpp"
#include "main/sticky_commands.hpp"
#include "main/update_commands.hpp"
#include "main/vault_commands.hpp"

namespace vellumry {

namespace {

// Argument specs: the key and the kind the task reads it as.
struct Text { const char* key; };
// The specs hold the same field but are separate types, because the type alone selects the
// overload of read, and with it the type of value the body receives.
struct Boolean { const char* key; };
struct Unsigned64 { const char* key; };
struct AnyJson { const char* key; };
struct OptionalJson { const char* key; };

Result<std::string> read(const CommandArgs& args, Text spec) { return args.text(spec.key); }
Result<bool> read(const CommandArgs& args, Boolean spec) { return args.boolean(spec.key); }
Result<std::uint64_t> read(const CommandArgs& args, Unsigned64 spec) { return args.unsigned64(spec.key); }
Result<Json> read(const CommandArgs& args, AnyJson spec) { return args.any(spec.key); }
Result<std::optional<Json>> read(const CommandArgs& args, OptionalJson spec) { return args.optional(spec.key); }

// The answer kinds, as the JSON that resolves the page's call.
Json encode(std::monostate) { return nullptr; }
Json encode(Json value) { return value; }
Json encode(std::string text) { return Json(std::move(text)); }
// A body that returned a string literal pointer would land here, since a pointer converts to bool
// before it converts to std::string, and would be answered as true. Texts have to be returned as
// std::string.
Json encode(bool value) { return Json(value); }
// An absent text is answered as null, which keeps it distinct from an empty one, answered as "".
Json encode(std::optional<std::string> text) { return text ? Json(std::move(*text)) : Json(nullptr); }
Json encode(std::vector<std::string> texts) {
  // An explicit array, so that an empty vector is answered as [] and not as null.
  Json list = Json::array();
  for (auto& text : texts) list.push_back(std::move(text));
  return list;
}

template <typename T>
Result<Json> answer(Result<T> result) {
  if (!result) return fail(std::move(result.error()));
  return encode(std::move(*result));
}
// A non-template is preferred over a template that matches equally well, so a Status comes here.
// Its success carries no value and is answered as null.
Result<Json> answer(Status result) {
  if (!result) return fail(std::move(result.error()));
  return encode(std::monostate{});
}

void respond(shell::InvokeRequest& request, const Result<Json>& outcome) {
  if (outcome) {
    request.responder.resolve(*outcome);
  } else {
    request.responder.reject(outcome.error());
  }
}

// Gives null when the window has no application. Otherwise the caller shares ownership of the
// state and must hold the pointer for as long as the body uses the reference made from it.
std::shared_ptr<AppState> take_state(const shell::InvokeRequest& request) {
  return request.window.app ? request.window.app->states().get<AppState>() : nullptr;
}

std::string no_state_text(const std::string& command) {
  return "The command " + command + " cannot reach the application state.";
}

// The shape every task shares: the state, then each argument in order, then the body.
template <auto Body, typename... Specs>
void run_task(shell::InvokeRequest& request, Specs... specs) {
  auto state = take_state(request);
  if (!state) return request.responder.reject(no_state_text(request.command));
  CommandArgs args(request.command, request.args);

  // Holds the first refusal only. For vault_encrypt with the password 5 and no "data", the answer
  // speaks of the password and says nothing of the missing key.
  std::optional<std::string> refused;
  // Yields an optional because the tuple needs an element for each spec, even for those after a
  // refusal. With no specs it is never called, hence the attribute.
  [[maybe_unused]] auto take = [&](auto spec) {
    using Value = typename decltype(read(args, spec))::value_type;
    if (refused) return std::optional<Value>();
    auto value = read(args, spec);
    if (!value) {
      refused = std::move(value.error());
      return std::optional<Value>();
    }
    return std::optional<Value>(std::move(*value));
  };
  // A braced list is evaluated left to right: the first refusal stops the reading.
  auto values = std::tuple{take(specs)...};
  // Past this line every optional in the tuple holds a value, which the dereferences below depend
  // on.
  if (refused) return request.responder.reject(*refused);

  // The body gets the values as lvalues inside the tuple, so its reference parameters stay valid
  // until it returns.
  respond(request, std::apply([&](auto&... value) { return answer(Body(request.window, *state, *value...)); },
                              values));
}

}  // namespace

void vault_load_task(shell::InvokeRequest& r) { run_task<vault_load>(r); }
// A null "data" still reaches the body; only a missing key is refused.
void vault_save_task(shell::InvokeRequest& r) { run_task<vault_save>(r, AnyJson{"data"}); }
void vault_folder_task(shell::InvokeRequest& r) { run_task<vault_folder>(r); }
void vault_reveal_task(shell::InvokeRequest& r) { run_task<vault_reveal>(r); }
void vault_security_task(shell::InvokeRequest& r) { run_task<vault_security>(r); }
void vault_encrypt_task(shell::InvokeRequest& r) { run_task<vault_encrypt>(r, Text{"password"}, AnyJson{"data"}); }
void vault_unlock_task(shell::InvokeRequest& r) { run_task<vault_unlock>(r, Text{"password"}); }
void vault_lock_task(shell::InvokeRequest& r) { run_task<vault_lock>(r); }
// Both keys are texts, so the compiler would not notice if they were swapped. Their order here
// must follow the body's parameters.
void vault_password_task(shell::InvokeRequest& r) { run_task<vault_password>(r, Text{"current"}, Text{"next"}); }
void vault_cleanup_task(shell::InvokeRequest& r) { run_task<vault_cleanup>(r); }
void vault_backup_task(shell::InvokeRequest& r) { run_task<vault_backup>(r); }
void vault_archive_task(shell::InvokeRequest& r) { run_task<vault_archive>(r); }
void vault_choose_location_task(shell::InvokeRequest& r) { run_task<vault_choose_location>(r); }
// Here a missing key and null both reach the body, as an empty optional.
void vault_move_task(shell::InvokeRequest& r) { run_task<vault_move>(r, OptionalJson{"data"}); }

void update_startup_task(shell::InvokeRequest& r) { run_task<update_startup>(r); }
void update_check_task(shell::InvokeRequest& r) { run_task<update_check>(r); }
void update_download_task(shell::InvokeRequest& r) { run_task<update_download>(r); }
void update_queue_task(shell::InvokeRequest& r) { run_task<update_queue>(r); }
void update_ready_task(shell::InvokeRequest& r) { run_task<update_ready>(r); }

// Written out because this body takes the application handle before the window, which the shared
// template does not pass. The steps keep the template's order: state, argument, body, answer.
void update_install_task(shell::InvokeRequest& r) {
  // The application handle comes from the request, never from the arguments.
  std::shared_ptr<shell::App> app = r.window.app;
  auto state = take_state(r);
  if (!state) return r.responder.reject(no_state_text(r.command));
  CommandArgs args(r.command, r.args);
  auto data = args.optional("data");
  // Reached only when the arguments came as raw bytes, since a missing or null "data" is accepted.
  if (!data) return r.responder.reject(data.error());
  respond(r, answer(update_install(std::move(app), r.window, *state, *data)));
}

// A command without specs never looks at its arguments, so even raw bytes do not stop it.
void link_start_task(shell::InvokeRequest& r) { run_task<link_start>(r); }
void link_wait_task(shell::InvokeRequest& r) { run_task<link_wait>(r); }
void link_reopen_task(shell::InvokeRequest& r) { run_task<link_reopen>(r); }
void link_cancel_task(shell::InvokeRequest& r) { run_task<link_cancel>(r); }

void sticky_open_task(shell::InvokeRequest& r) { run_task<sticky_open>(r, Text{"id"}); }
void sticky_restore_task(shell::InvokeRequest& r) { run_task<sticky_restore>(r); }
void sticky_send_task(shell::InvokeRequest& r) { run_task<sticky_send>(r, Text{"id"}, AnyJson{"note"}); }
void sticky_forget_task(shell::InvokeRequest& r) { run_task<sticky_forget>(r, Text{"id"}); }
void sticky_ready_task(shell::InvokeRequest& r) { run_task<sticky_ready>(r); }
// "seq" must be a whole number from zero up: 3 is taken, while -1 and 3.0 are refused before the
// body runs.
void sticky_edit_task(shell::InvokeRequest& r) { run_task<sticky_edit>(r, Text{"body"}, Unsigned64{"seq"}); }
void sticky_reveal_task(shell::InvokeRequest& r) { run_task<sticky_reveal>(r); }
void sticky_close_task(shell::InvokeRequest& r) { run_task<sticky_close>(r); }
// Only a JSON true or false passes; the number 1 and the text "true" are refused.
void sticky_pin_task(shell::InvokeRequest& r) { run_task<sticky_pin>(r, Boolean{"onTop"}); }
void sticky_pinned_task(shell::InvokeRequest& r) { run_task<sticky_pinned>(r); }

}  // namespace vellumry
