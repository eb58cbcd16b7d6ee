/*
 * Converts between note ids and window labels.
 */
#include "sticky/sticky_labels.hpp"

#include <algorithm>

namespace vellumry::sticky {

bool is_sticky_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// "sticky-ab1" gives "ab1", while "sticky-" alone leaves an empty id and gives nullopt, as does an
// id with other characters.
std::optional<std::string> sticky_id_from_label(std::string_view label) {
  if (!label.starts_with(kStickyLabelPrefix)) return std::nullopt;
  std::string_view id = label.substr(kStickyLabelPrefix.size());
  if (!is_sticky_id(id)) return std::nullopt;
  return std::string(id);
}

// Does not check the id; callers must pass a valid one for the label to parse back.
std::string sticky_label(std::string_view id) { return std::string(kStickyLabelPrefix).append(id); }

}  // namespace vellumry::sticky
