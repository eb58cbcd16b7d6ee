// Sticky-note bodies whose module has not landed yet. Each runs its caller check, then
// answers that sticky notes are not available yet.
#include "main/caller_checks.hpp"
#include "main/sticky_commands.hpp"

namespace vellumry {

namespace {
constexpr const char* kPending = "Sticky notes are not available in this build yet.";

Status from_main(const shell::CallingWindow& window) {
  if (auto trusted = require_main_window(window); !trusted) return trusted;
  return fail(kPending);
}
Status from_sticky(const shell::CallingWindow& window, AppState& state) {
  if (auto id = require_sticky_window(window, state); !id) return fail(id.error());
  return fail(kPending);
}
}  // namespace

Status sticky_open(const shell::CallingWindow& w, AppState&, const std::string&) { return from_main(w); }
Result<std::vector<std::string>> sticky_restore(const shell::CallingWindow& w, AppState&) {
  return fail(from_main(w).error());
}
Status sticky_send(const shell::CallingWindow& w, AppState&, const std::string&, const Json&) { return from_main(w); }
Status sticky_forget(const shell::CallingWindow& w, AppState&, const std::string&) { return from_main(w); }

Status sticky_ready(const shell::CallingWindow& w, AppState& s) { return from_sticky(w, s); }
Status sticky_edit(const shell::CallingWindow& w, AppState& s, const std::string&, std::uint64_t) {
  return from_sticky(w, s);
}
Status sticky_reveal(const shell::CallingWindow& w, AppState& s) { return from_sticky(w, s); }
Status sticky_close(const shell::CallingWindow& w, AppState& s) { return from_sticky(w, s); }
Result<bool> sticky_pin(const shell::CallingWindow& w, AppState& s, bool) { return fail(from_sticky(w, s).error()); }
Result<bool> sticky_pinned(const shell::CallingWindow& w, AppState& s) { return fail(from_sticky(w, s).error()); }
Status sticky_drag(const shell::CallingWindow& w, AppState& s) { return from_sticky(w, s); }

}  // namespace vellumry
