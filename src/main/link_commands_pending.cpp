// Device-link bodies whose module has not landed yet. Each runs its caller check, then
// answers that signing in with a device link is not available yet.
#include "main/caller_checks.hpp"
#include "main/link_commands.hpp"

namespace vellumry {

namespace {
constexpr const char* kPending =
    "Signing in from the browser is not available in this build yet. You can still paste a connection kit.";

Status checked(const shell::CallingWindow& window) {
  if (auto trusted = require_main_window(window); !trusted) return trusted;
  return fail(kPending);
}
}  // namespace

Result<Json> link_start(const shell::CallingWindow& w, AppState&) { return fail(checked(w).error()); }
Result<std::string> link_wait(const shell::CallingWindow& w, AppState&) { return fail(checked(w).error()); }
Status link_reopen(const shell::CallingWindow& w, AppState&) { return checked(w); }
Status link_cancel(const shell::CallingWindow& w, AppState&) { return checked(w); }

}  // namespace vellumry
