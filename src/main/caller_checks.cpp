#include "main/caller_checks.hpp"

#include <algorithm>

namespace vellumry {

bool is_trusted_origin(const Url& url) {
  if (url.scheme == kAppScheme) return true;
  // The parser has dropped a default port, so any port left is foreign.
  return (url.scheme == "http" || url.scheme == "https") && url.host && *url.host == kAppLocalhost && !url.port;
}

namespace {

bool shows_trusted_page(const shell::CallingWindow& window) {
  auto href = window.current_url();
  if (!href) return false;
  auto url = parse_url(*href);
  return url && is_trusted_origin(*url);
}

}  // namespace

Status require_main_window(const shell::CallingWindow& window) {
  if (window.label != kMainLabel || !shows_trusted_page(window)) return fail(kUntrustedNotebook);
  return {};
}

bool is_sticky_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::optional<std::string> sticky_id_of_label(std::string_view label) {
  if (!label.starts_with(kStickyLabelPrefix)) return std::nullopt;
  std::string_view id = label.substr(kStickyLabelPrefix.size());
  if (!is_sticky_id(id)) return std::nullopt;
  return std::string(id);
}

Result<std::string> require_sticky_window(const shell::CallingWindow& window, AppState& state) {
  auto id = sticky_id_of_label(window.label);
  if (!id || !shows_trusted_page(window)) return fail(kUntrustedSticky);
  if (!state.stickies) return fail(kStickyClosed);
  std::lock_guard lock(state.stickies->mutex);
  const auto& listed = state.stickies->value.stickies;
  if (std::ranges::none_of(listed, [&](const sticky::StickyRecord& r) { return r.id == *id; })) {
    return fail(kStickyClosed);
  }
  return *id;
}

}  // namespace vellumry
