#pragma once
// Sticky-note windows are labelled "sticky-" + the note id.
#include <optional>
#include <string>
#include <string_view>

namespace vellumry::sticky {

inline constexpr std::string_view kStickyLabelPrefix = "sticky-";

// A sticky note id: 1 to 64 characters of A-Z, a-z, 0-9 and "-".
bool is_sticky_id(std::string_view id);
// The note id of a sticky-note window label, or nullopt for any other label.
std::optional<std::string> sticky_id_from_label(std::string_view label);
// The window label of a note id.
std::string sticky_label(std::string_view id);

}  // namespace vellumry::sticky
