#include "common/json.hpp"

#include <algorithm>

namespace vellumry {

std::optional<Json> parse_json(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

Result<Json> parse_json_reporting(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    // The reader's message is "[json.exception.parse_error.N] parse error at line L,
    // column C: <what>"; keep <what> and put the position after it.
    std::string message = error.what();
    if (auto colon = message.find(": "); colon != std::string::npos) message.erase(0, colon + 2);
    std::size_t line = 1;
    std::size_t column = 0;
    const std::size_t end = std::min<std::size_t>(error.byte, text.size());
    for (std::size_t i = 0; i < end; ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return fail(message + " at line " + std::to_string(line) + " column " + std::to_string(column));
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

std::string compact_json(const Json& value) {
  // Invalid UTF-8 is replaced rather than thrown on: a dump must never abort a save.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string pretty_json(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

bool is_truthy(const Json* value) {
  if (!value) return false;
  switch (value->type()) {
    case Json::value_t::null:
      return false;
    case Json::value_t::boolean:
      return value->get<bool>();
    case Json::value_t::number_integer:
      return value->get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value->get<std::uint64_t>() != 0;
    case Json::value_t::number_float: {
      const double number = value->get<double>();
      return number == number && number != 0.0;
    }
    case Json::value_t::string:
      return !value->get_ref<const std::string&>().empty();
    default:
      return true;
  }
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> bool_member(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

}  // namespace vellumry
