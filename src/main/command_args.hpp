#pragma once
// Reads a command's named arguments by key, each with one kind. A missing or ill-typed
// argument answers a sentence naming the key and the command, so the call is refused
// before its body runs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry {

class CommandArgs {
 public:
  // `args` is absent when the page sent raw bytes instead of JSON.
  CommandArgs(std::string command, const std::optional<Json>& args) : command_(std::move(command)), args_(args) {}

  Result<std::string> text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::uint64_t> unsigned64(std::string_view key) const;
  // Any JSON value, null included; only a missing key is refused.
  Result<Json> any(std::string_view key) const;
  // The same value left where it is, in the call's arguments: a whole notebook is not copied.
  Result<std::reference_wrapper<const Json>> any_in_place(std::string_view key) const;
  // A missing key and null are both absent.
  Result<std::optional<Json>> optional(std::string_view key) const;

 private:
  Result<const Json*> find(std::string_view key) const;
  std::string wrong_kind(std::string_view key, const Json& found, std::string_view expected) const;

  std::string command_;
  const std::optional<Json>& args_;
};

// How a JSON value is named in an argument error: "null", "the number 1.5", ...
std::string describe_json_value(const Json& value);

}  // namespace vellumry
