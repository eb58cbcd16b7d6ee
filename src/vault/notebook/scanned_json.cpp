#include "vault/notebook/scanned_json.hpp"

#include <unordered_set>
#include <vector>

#include "common/json_checked_reader.hpp"
#include "common/json_scan.hpp"
#include "vault/notebook/parallel_items.hpp"

namespace vellumry::vault {
namespace {

// Below this a text is read in one piece: threads would cost more than they save.
constexpr std::size_t kSplitFrom = 1u << 20;

// A part the scanner has accepted: built straight from its text, or split again when large.
std::optional<Json> read_scanned_part(std::string_view text) {
  if (text.size() >= kSplitFrom) return parse_scanned_json(text);
  if (auto value = read_checked_json(text)) return value;
  return parse_json(text);
}

// The array's elements, each read on its own; nullopt when the text is not one array.
std::optional<Json> read_array(std::string_view text) {
  auto spans = scan_array_elements(text);
  if (!spans) return std::nullopt;
  const std::vector<std::string_view>& elements = *spans;
  std::vector<std::optional<Json>> read(elements.size());
  for_each_item(elements.size(),
                [&]() -> ItemWork { return [&](std::size_t i) { read[i] = read_scanned_part(elements[i]); }; });
  Json array = Json::array();
  auto& items = array.get_ref<Json::array_t&>();
  items.reserve(read.size());
  for (std::optional<Json>& element : read) {
    if (!element) return std::nullopt;
    items.push_back(std::move(*element));
  }
  return array;
}

// The object's members, each value read on its own; nullopt when a key repeats (the
// reader's rule for that, first place and last value, is left to the reader).
std::optional<Json> read_object(std::string_view text) {
  auto members = scan_json_object(text);
  if (!members) return std::nullopt;
  Json object = Json::object();
  // Room for every member at once: the ordered object's vector copies its members whole
  // when it grows (their keys are const), and a member can be all the notes.
  object.get_ref<Json::object_t&>().reserve(members->size());
  std::unordered_set<std::string> seen;
  for (const JsonMemberSpan& member : *members) {
    auto decoded = member_key(member);
    if (!decoded) return std::nullopt;
    std::string key = std::move(*decoded);
    if (!seen.insert(key).second) return std::nullopt;
    auto value = read_scanned_part(text.substr(member.value.begin, member.value.end - member.value.begin));
    if (!value) return std::nullopt;
    // Keys are known to be distinct: appended without the ordered object's search.
    object.get_ref<Json::object_t&>().emplace_back(std::move(key), std::move(*value));
  }
  return object;
}

}  // namespace

std::optional<std::vector<std::string_view>> scan_array_elements(std::string_view text) {
  std::size_t at = skip_json_space(text, 0);
  if (at >= text.size() || text[at] != '[') return std::nullopt;
  std::vector<std::string_view> elements;
  at = skip_json_space(text, at + 1);
  if (at < text.size() && text[at] != ']') {
    while (true) {
      auto span = scan_json_value(text, at);
      if (!span) return std::nullopt;
      elements.push_back(text.substr(span->begin, span->end - span->begin));
      at = skip_json_space(text, span->end);
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      break;
    }
  }
  if (at >= text.size() || text[at] != ']' || skip_json_space(text, at + 1) != text.size()) return std::nullopt;
  return elements;
}

std::optional<Json> parse_scanned_json(std::string_view text) {
  if (text.size() < kSplitFrom) return parse_json(text);
  const std::size_t at = skip_json_space(text, 0);
  std::optional<Json> split;
  if (at < text.size() && text[at] == '[') split = read_array(text);
  if (at < text.size() && text[at] == '{') split = read_object(text.substr(at));
  return split ? std::move(split) : parse_json(text);
}

}  // namespace vellumry::vault
