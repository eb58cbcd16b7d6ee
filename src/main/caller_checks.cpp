/*
 * Decides whether a calling window may go on, from its label and the page it shows at that moment.
 * Both must fit, so a window that has navigated elsewhere is refused despite its label.
 */
#include "main/caller_checks.hpp"

namespace vellumry {

bool is_trusted_origin(const Url& url) {
  if (url.scheme == kAppScheme) return true;
  // The parser has dropped a default port, so any port left is foreign.
  return (url.scheme == "http" || url.scheme == "https") && url.host && *url.host == kAppLocalhost && !url.port;
}

namespace {

bool shows_trusted_page(const shell::CallingWindow& window) {
  auto href = window.current_url();
  // A window whose address is unknown or cannot be parsed is refused.
  if (!href) return false;
  auto url = parse_url(*href);
  return url && is_trusted_origin(*url);
}

}  // namespace

Status require_main_window(const shell::CallingWindow& window) {
  if (window.label != kMainLabel || !shows_trusted_page(window)) return fail(kUntrustedNotebook);
  return {};
}

Result<std::string> require_sticky_window(const shell::CallingWindow& window, AppState& state) {
  auto id = sticky::sticky_id_from_label(window.label);
  if (!id || !shows_trusted_page(window)) return fail(kUntrustedSticky);
  if (!state.stickies) return fail(kStickyClosed);
  // The lock is released before the answer is returned, so the note may be closed before the
  // command body runs.
  const bool listed =
      state.stickies->with([&](const sticky::StickyStore& layout) { return sticky::is_sticky_open(layout, *id); });
  if (!listed) return fail(kStickyClosed);
  return *id;
}

}  // namespace vellumry
