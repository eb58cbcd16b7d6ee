// Reading JSON text. nlohmann's reader drives our own value builder so that nesting is
// refused as it is scanned, before a deep value exists: writing, copying and comparing
// values all recurse, and one bridge message or file must not be able to exhaust the
// stack through them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/json_escape.hpp"

namespace vellumry {

namespace {

constexpr const char* kTooDeep = "The JSON is nested too deeply.";

class Builder {
 public:
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(Json::number_integer_t value) { return put(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
  bool number_float(Json::number_float_t value, const string_t&) { return put(value); }
  // Copied, not moved: the value is the reader's token buffer, whose capacity serves
  // the next string.
  bool string(string_t& value) { return put(value); }
  bool binary(binary_t& value) { return put(Json(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    // As nlohmann's own builder does, a repeated key keeps its first place and takes
    // the last value. The ordered object finds a key by a walk over its members, so a
    // large one (the index's files map) is looked up through a hash of its keys.
    Open& object = open_.back();
    // The ordered object is a vector of members underneath, indexed directly here.
    Json::object_t::Container& members = object.value->get_ref<Json::object_t&>();
    if (members.size() < kIndexedFrom) {
      slot_ = &(*object.value)[name];
      return true;
    }
    if (!object.keys) {
      object.keys = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      object.keys->reserve(members.size() * 2);
      for (std::size_t i = 0; i < members.size(); ++i) object.keys->try_emplace(members[i].first, i);
    }
    auto [found, added] = object.keys->try_emplace(name, members.size());
    if (added) members.emplace_back(name, Json());
    slot_ = &members[found->second].second;
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const Json::exception& error) {
    error_position_ = position;
    error_ = error.what();
    positioned_ = true;
    return false;
  }

  void parse_failed(std::string message) { error_ = std::move(message); }

  void failed_at(std::size_t position, std::string message) {
    error_position_ = position;
    error_ = std::move(message);
    positioned_ = true;
  }

  Json& root() { return root_; }
  bool too_deep() const { return too_deep_; }
  bool positioned() const { return positioned_; }
  std::size_t error_position() const { return error_position_; }
  const std::string& error() const { return error_; }

 private:
  // Where the next value goes: the root, the end of the open array, or the slot of
  // the key just read. Pointers into a container stay valid while it is open: only
  // the innermost open container grows.
  template <typename Value>
  Json& place(Value&& value) {
    if (open_.empty()) {
      root_ = Json(std::forward<Value>(value));
      return root_;
    }
    Json& parent = *open_.back().value;
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Json::array_t&>();
      elements.emplace_back(std::forward<Value>(value));
      return elements.back();
    }
    *slot_ = Json(std::forward<Value>(value));
    return *slot_;
  }

  template <typename Value>
  bool put(Value&& value) {
    place(std::forward<Value>(value));
    return true;
  }

  bool open(Json&& empty) {
    if (open_.size() >= kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    Json& opened = place(std::move(empty));
    open_.push_back({&opened, nullptr});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  // Objects of up to this many members are searched member by member.
  static constexpr std::size_t kIndexedFrom = 32;

  struct Open {
    Json* value;
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> keys;  // member positions of a large object
  };

  Json root_;
  std::vector<Open> open_;
  Json* slot_ = nullptr;
  bool too_deep_ = false;
  bool positioned_ = false;
  std::size_t error_position_ = 0;
  std::string error_;
};

// The text with every unpaired surrogate escape replaced by "\ufffd", which has the
// same length, so positions in messages about the rest still hold; nullopt when
// there is none. Outside strings a backslash is an error whatever follows it, so
// pairing each backslash with the character after it walks every escape correctly.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
  std::optional<std::string> repaired;
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    const long unit = json_escape_unit(text, at);
    if (unit < 0) {
      at += 2;
      continue;
    }
    if (is_high_surrogate(unit) && is_low_surrogate(json_escape_unit(text, at + 6))) {
      at += 12;
      continue;
    }
    if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      if (!repaired) repaired.emplace(text);
      repaired->replace(at + 2, 4, "fffd");
    }
    at += 6;
  }
  return repaired;
}

struct Reading {
  Builder builder;
  bool ok = false;
};

void read_into(Reading& reading, std::string_view text) {
  try {
    reading.ok = Json::sax_parse(text.begin(), text.end(), &reading.builder);
  } catch (const std::exception& error) {
    // Running out of memory on a huge document ends up here rather than in the caller.
    reading.builder.parse_failed(error.what());
  }
}

// nlohmann refuses unpaired surrogate escapes; text that holds one is read again with
// them replaced. Valid text never pays for the second look.
Reading read(std::string_view text) {
  Reading first;
  // nlohmann takes a NUL byte for the end of the input and ignores what follows it. Valid
  // JSON holds none (inside strings it must be escaped), so one anywhere is refused.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    first.builder.failed_at(nul, "syntax error: a NUL byte is not allowed in JSON text");
    return first;
  }
  read_into(first, text);
  if (first.ok || first.builder.too_deep()) return first;
  auto repaired = without_lone_surrogates(text);
  if (!repaired) return first;
  Reading second;
  read_into(second, *repaired);
  return second;
}

}  // namespace

std::optional<Json> parse_json(std::string_view text) {
  Reading reading = read(text);
  if (!reading.ok) return std::nullopt;
  return std::move(reading.builder.root());
}

Result<Json> parse_json_reporting(std::string_view text) {
  Reading reading = read(text);
  if (reading.ok) return std::move(reading.builder.root());
  if (reading.builder.too_deep()) return fail(kTooDeep);
  if (!reading.builder.positioned()) return fail(reading.builder.error());
  // The reader's message is "[json.exception.parse_error.N] parse error at line L,
  // column C: <what>"; keep <what> and put the position after it.
  std::string message = reading.builder.error();
  if (auto colon = message.find(": "); colon != std::string::npos) message.erase(0, colon + 2);
  std::size_t line = 1;
  std::size_t column = 0;
  const std::size_t end = std::min(reading.builder.error_position(), text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return fail(message + " at line " + std::to_string(line) + " column " + std::to_string(column));
}

}  // namespace vellumry
