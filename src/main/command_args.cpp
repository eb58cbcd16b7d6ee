/*
 * Looks up a command's arguments by key and words the sentence for one that cannot be used. Every
 * reader goes through the same lookup, which has three outcomes: an error when there is no JSON, a
 * null pointer for an absent key, or a pointer to the value. The readers for a text, a boolean and
 * a number then check the kind before copying the value out.
 */
#include "main/command_args.hpp"

namespace vellumry {

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("the boolean ") + (value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "the number " + compact_json(value);
    case Json::value_t::string: {
      std::string text = compact_json(value);
      // Lengths are bytes of the compact form. A form of 200 bytes keeps its first 77 and gains
      // three dots and a quote, which stands in for the closing quote lost in the cut: 81 bytes in
      // all.
      if (text.size() > 80) text = text.substr(0, 77) + "...\"";
      return "the text " + text;
    }
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "an unreadable value";
  }
}

Result<const Json*> CommandArgs::find(std::string_view key) const {
  if (!args_) {
    return fail("The command " + command_ + " received its arguments as raw bytes instead of JSON, so \"" +
                std::string(key) + "\" cannot be read.");
  }
  // A value that is not an object has no keys.
  return member(*args_, key);
}

std::string CommandArgs::wrong_kind(std::string_view key, const Json& found, std::string_view expected) const {
  return "The argument \"" + std::string(key) + "\" of the command " + command_ + " must be " + std::string(expected) +
         ", not " + describe_json_value(found) + ".";
}

namespace {
std::string missing(std::string_view key, const std::string& command) {
  return "The command " + command + " is missing its required argument \"" + std::string(key) + "\".";
}
}  // namespace

Result<std::string> CommandArgs::text(std::string_view key) const {
  auto found = find(key);
  if (!found) return fail(found.error());
  // The test above asks whether the lookup failed; this one asks whether the pointer it gave is
  // null, which means the key is absent.
  if (!*found) return fail(missing(key, command_));
  if (!(*found)->is_string()) return fail(wrong_kind(key, **found, "a text"));
  return (*found)->get<std::string>();
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
  auto found = find(key);
  if (!found) return fail(found.error());
  if (!*found) return fail(missing(key, command_));
  if (!(*found)->is_boolean()) return fail(wrong_kind(key, **found, "a boolean"));
  return (*found)->get<bool>();
}

Result<std::uint64_t> CommandArgs::unsigned64(std::string_view key) const {
  auto found = find(key);
  if (!found) return fail(found.error());
  if (!*found) return fail(missing(key, command_));
  const Json& value = **found;
  constexpr std::string_view kExpected = "an unsigned 64-bit integer";
  // Whole numbers beyond 64 bits and any number with a fraction or an exponent parse as
  // floating point, so they are refused with the other wrong kinds.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // This test also holds for unsigned numbers, so it must come second: 18446744073709551615 read
  // as a signed value would turn into -1 and be refused. What arrives here is a signed number,
  // such as -5, or a non-negative one stored as signed.
  if (value.is_number_integer()) {
    auto signed_value = value.get<std::int64_t>();
    if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
    return fail("The argument \"" + std::string(key) + "\" of the command " + command_ + " has an invalid value: " +
                std::to_string(signed_value) + " is negative, but " + std::string(kExpected) + " was expected.");
  }
  return fail(wrong_kind(key, value, kExpected));
}

Result<Json> CommandArgs::any(std::string_view key) const {
  auto found = any_in_place(key);
  if (!found) return fail(found.error());
  return found->get();
}

// The reference points into the arguments the caller owns, so it must not be used after they are
// gone.
Result<std::reference_wrapper<const Json>> CommandArgs::any_in_place(std::string_view key) const {
  auto found = find(key);
  if (!found) return fail(found.error());
  if (!*found) return fail(missing(key, command_));
  return std::cref(**found);
}

Result<std::optional<Json>> CommandArgs::optional(std::string_view key) const {
  auto found = find(key);
  if (!found) return fail(found.error());
  // Only these two cases become an empty optional; arguments sent as raw bytes are still an error.
  if (!*found || (*found)->is_null()) return std::optional<Json>();
  return std::optional<Json>(**found);
}

}  // namespace vellumry
