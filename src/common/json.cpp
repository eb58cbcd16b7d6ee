#include "common/json.hpp"

#include "common/json_writer.hpp"

namespace vellumry {

std::string compact_json(const Json& value) {
  // Invalid UTF-8 is replaced rather than thrown on: a dump must never abort a save.
  std::string text;
  append_compact_json(text, value);
  return text;
}

namespace {

void append_pretty(std::string& out, const Json& value, std::size_t depth) {
  if (depth >= kPrettyIndentDepth) {
    append_compact_json(out, value);
    return;
  }
  if (value.empty() || !value.is_structured()) {
    append_compact_json(out, value);
    return;
  }
  // An object and an array differ only in their brackets and the object's keys.
  const bool object = value.is_object();
  out += object ? "{\n" : "[\n";
  std::size_t left = value.size();
  for (auto entry = value.begin(); entry != value.end(); ++entry) {
    out.append(2 * (depth + 1), ' ');
    if (object) {
      append_json_string(out, entry.key());
      out += ": ";
    }
    append_pretty(out, *entry, depth + 1);
    out += --left ? ",\n" : "\n";
  }
  out.append(2 * depth, ' ');
  out += object ? '}' : ']';
}

std::size_t pretty_length(const Json& value, std::size_t depth) {
  if (depth >= kPrettyIndentDepth || value.empty() || !value.is_structured()) return compact_json_length(value);
  // "{\n" or "[\n", then per entry its indent, its text and ",\n" (the last "\n"),
  // then the closing indent and bracket.
  std::size_t length = 2 + 2 * depth + 1;
  const std::size_t indent = 2 * (depth + 1);
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      length += indent + compact_json_length(Json(key)) + 2 + pretty_length(member, depth + 1) + 2;
    }
  } else {
    for (const Json& element : value) length += indent + pretty_length(element, depth + 1) + 2;
  }
  return length - 1;
}

// As pretty_length, but reading no text: a string counts 6 bytes a byte ("\u0001" is
// the longest escape; a byte replaced by U+FFFD takes 3), a number 32.
std::size_t pretty_bound(const Json& value, std::size_t depth) {
  switch (value.type()) {
    case Json::value_t::string: return 6 * value.get_ref<const std::string&>().size() + 2;
    case Json::value_t::object:
    case Json::value_t::array: break;
    default: return value.is_number() ? 32 : 5;
  }
  if (value.empty()) return 2;
  const bool pretty = depth < kPrettyIndentDepth;
  // Compact text has no indents or line breaks; ": " and ",\n" bound ":" and ",".
  const std::size_t indent = pretty ? 2 * (depth + 1) : 0;
  std::size_t length = pretty ? 2 + 2 * depth + 1 : 2;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      length += indent + 6 * key.size() + 2 + 2 + pretty_bound(member, depth + 1) + 2;
    }
  } else {
    for (const Json& element : value) length += indent + pretty_bound(element, depth + 1) + 2;
  }
  return length;
}

}  // namespace

std::size_t pretty_json_length(const Json& value, std::size_t depth) { return pretty_length(value, depth); }

std::size_t pretty_json_length_bound(const Json& value, std::size_t depth) { return pretty_bound(value, depth); }

std::string pretty_json(const Json& value) {
  std::string out;
  append_pretty_json(out, value, 0);
  return out;
}

void append_pretty_json(std::string& out, const Json& value, std::size_t depth) { append_pretty(out, value, depth); }

bool is_truthy(const Json* value) {
  if (!value) return false;
  switch (value->type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value->get<bool>();
    case Json::value_t::number_integer: return value->get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value->get<std::uint64_t>() != 0;
    case Json::value_t::number_float: {
      const double number = value->get<double>();
      return number == number && number != 0.0;
    }
    case Json::value_t::string: return !value->get_ref<const std::string&>().empty();
    default: return true;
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
