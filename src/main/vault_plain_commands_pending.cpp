// Placeholders for the plain-notebook bodies until the notebook module provides them in
// vault_commands.cpp; delete this file in the same commit. Each runs its caller check,
// then answers that the command is not available yet.
#include "main/caller_checks.hpp"
#include "main/vault_commands.hpp"

namespace vellumry {

namespace {
constexpr const char* kPending = "The notebook is not available in this build yet.";

Status checked(const shell::CallingWindow& window) {
  if (auto trusted = require_main_window(window); !trusted) return trusted;
  return fail(kPending);
}
}  // namespace

Result<Json> vault_load(const shell::CallingWindow& w, AppState&) { return fail(checked(w).error()); }
Status vault_save(const shell::CallingWindow& w, AppState&, const Json&) { return checked(w); }
Result<std::string> vault_folder(const shell::CallingWindow& w, AppState&) { return fail(checked(w).error()); }
Status vault_reveal(const shell::CallingWindow& w, AppState&) { return checked(w); }
Result<Json> vault_security(const shell::CallingWindow& w, AppState&) { return fail(checked(w).error()); }
Status vault_lock(const shell::CallingWindow& w, AppState&) { return checked(w); }

}  // namespace vellumry
