// Notebook bodies whose module has not landed yet. Each runs its caller check, then
// answers that the command is not available yet.
#include "main/caller_checks.hpp"
#include "main/vault_commands.hpp"

namespace vellumry {

namespace {
Status checked(const shell::CallingWindow& window, const char* pending) {
  if (auto trusted = require_main_window(window); !trusted) return trusted;
  return fail(pending);
}
constexpr const char* kEncryption = "Vault encryption is not available in this build yet.";
}  // namespace

Result<Json> vault_encrypt(const shell::CallingWindow& w, AppState&, const std::string&, const Json&) {
  return fail(checked(w, kEncryption).error());
}
Result<Json> vault_unlock(const shell::CallingWindow& w, AppState&, const std::string&) {
  return fail(checked(w, kEncryption).error());
}
Status vault_password(const shell::CallingWindow& w, AppState&, const std::string&, const std::string&) {
  return checked(w, kEncryption);
}
Result<Json> vault_cleanup(const shell::CallingWindow& w, AppState&) { return fail(checked(w, kEncryption).error()); }
Result<Json> vault_backup(const shell::CallingWindow& w, AppState&) { return fail(checked(w, kEncryption).error()); }
Result<Json> vault_archive(const shell::CallingWindow& w, AppState&) { return fail(checked(w, kEncryption).error()); }
}  // namespace vellumry
