#pragma once
// The one shape every command call has: its named arguments in order (the first that
// cannot be read answers the call), then its row's caller check, then the body, whose
// value is answered as JSON or whose error text is answered unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "main/caller_checks.hpp"
#include "main/command_args.hpp"
#include "main/command_table.hpp"

namespace vellumry {

// Argument specs: the key, and the kind it is read as.
namespace arg {
// `Reading` tells apart arguments of one kind that are read differently.
template <ArgKind Kind, int Reading = 0>
struct Spec {
  std::string_view key;
  static constexpr ArgKind kind = Kind;
};
using Text = Spec<ArgKind::Text>;
using Boolean = Spec<ArgKind::Boolean>;
using Unsigned64 = Spec<ArgKind::Unsigned64>;
using AnyJson = Spec<ArgKind::Json>;
// AnyJson without a copy, for a whole notebook.
using JsonInPlace = Spec<ArgKind::Json, 1>;
using OptionalJson = Spec<ArgKind::OptionalJson>;
}  // namespace arg

inline Result<std::string> read(const CommandArgs& args, arg::Text spec) { return args.text(spec.key); }
inline Result<bool> read(const CommandArgs& args, arg::Boolean spec) { return args.boolean(spec.key); }
inline Result<std::uint64_t> read(const CommandArgs& args, arg::Unsigned64 spec) { return args.unsigned64(spec.key); }
inline Result<Json> read(const CommandArgs& args, arg::AnyJson spec) { return args.any(spec.key); }
inline Result<std::reference_wrapper<const Json>> read(const CommandArgs& args, arg::JsonInPlace spec) {
  return args.any_in_place(spec.key);
}
inline Result<std::optional<Json>> read(const CommandArgs& args, arg::OptionalJson spec) {
  return args.optional(spec.key);
}

// The answer kinds, as the JSON that resolves the page's call.
Json encode(std::monostate);
Json encode(Json value);
Json encode(std::string text);
Json encode(bool value);
Json encode(std::optional<std::string> text);
Json encode(std::vector<std::string> texts);

template <typename T>
Result<Json> to_answer(Result<T> result) {
  if (!result) return fail(std::move(result.error()));
  return encode(std::move(*result));
}
inline Result<Json> to_answer(Status result) {
  if (!result) return fail(std::move(result.error()));
  return encode(std::monostate{});
}

// Resolves the call with the value or rejects it with the error text.
void respond(shell::InvokeRequest& request, const Result<Json>& outcome);

// Runs the row's caller check; answers the sticky note's id for a sticky-window command.
Result<std::optional<std::string>> pass_caller_check(const CommandCall& call);

namespace detail {

// A body is handed the calling window (a main-window command) or the checked sticky
// window with its id, then the application state unless it takes none, then the values.
template <typename Body, typename... Values>
Result<Json> call_body(const CommandCall& call, std::optional<std::string> sticky_id, Body& body, Values&... values) {
  const shell::CallingWindow& window = call.request.window;
  if constexpr (std::is_invocable_v<Body&, const StickyCaller&, AppState&, Values&...>) {
    if (!sticky_id) return fail("The command " + call.request.command + " is not checked as a sticky-note command.");
    return to_answer(body(StickyCaller{window, std::move(*sticky_id)}, call.state, values...));
  } else if constexpr (std::is_invocable_v<Body&, const shell::CallingWindow&, AppState&, Values&...>) {
    return to_answer(body(window, call.state, values...));
  } else {
    return to_answer(body(window, values...));
  }
}

}  // namespace detail

template <typename Body, typename... Specs>
void run_command(CommandCall& call, Body body, Specs... specs) {
  CommandArgs args(call.request.command, call.request.args);
  std::optional<std::string> refused;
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
  if (refused) return call.request.responder.reject(*refused);

  auto checked = pass_caller_check(call);
  if (!checked) return call.request.responder.reject(checked.error());
  respond(call.request,
          std::apply([&](auto&... value) { return detail::call_body(call, std::move(*checked), body, *value...); },
                     values));
}

// A row's `run` for a body called through run_command: the keys it reads are the row's own,
// so the arguments a row lists are the ones its command reads.
template <auto Body, typename... Specs>
void run_row(CommandCall& call) {
  const auto args = call.entry.args();
  [&]<std::size_t... I>(std::index_sequence<I...>) { run_command(call, Body, Specs{args[I].key}...); }
  (std::index_sequence_for<Specs...>{});
}

// A table row: its body, run through run_command with the arguments given here.
template <auto Body, typename... Specs>
constexpr CommandEntry command_row(std::string_view name, CommandRoute route, bool notebook, Caller caller,
                                   Specs... specs) {
  static_assert(sizeof...(Specs) <= kMostArgs, "more arguments than a row holds: raise kMostArgs");
  return {
      name, route, notebook, caller, {ArgSpec{specs.key, Specs::kind}...}, sizeof...(Specs), &run_row<Body, Specs...>};
}

// A table row whose `run` is written out, reading the arguments given here.
template <typename... Specs>
constexpr CommandEntry command_row(std::string_view name, CommandRoute route, bool notebook, Caller caller,
                                   void (*run)(CommandCall& call), Specs... specs) {
  static_assert(sizeof...(Specs) <= kMostArgs, "more arguments than a row holds: raise kMostArgs");
  return {name, route, notebook, caller, {ArgSpec{specs.key, Specs::kind}...}, sizeof...(Specs), run};
}

}  // namespace vellumry
