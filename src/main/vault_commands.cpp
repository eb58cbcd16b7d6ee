// Bodies of the notebook commands: the notebook lock for the operation, and whatever
// must happen without the lock afterwards.
#include "main/vault_commands.hpp"

#include <filesystem>
#include <utility>

#include "common/utf8_text.hpp"
#include "main/command_runner.hpp"
#include "main/notebook_handle.hpp"
#include "main/page_events.hpp"
#include "platform/desktop_open.hpp"
#include "snapshot/before_native.hpp"
#include "sticky/sticky_windows.hpp"
#include "vault/enable_encryption.hpp"
#include "vault/vault.hpp"

namespace vellumry {

Result<std::string> vault_load(const shell::CallingWindow&, AppState& state) {
  return with_vault(state, vault::load_vault);
}

// Answers the request once on every path: the caller check comes first, so that a refused window
// never reaches the notebook, then the load's error or its text.
void run_load_command(CommandCall& call) {
  auto checked = pass_caller_check(call);
  if (!checked) return call.request.responder.reject(checked.error());
  auto loaded = vault_load(call.request.window, call.state);
  if (!loaded) return call.request.responder.reject(loaded.error());
  call.request.responder.resolve_text(std::move(*loaded));
}

// Shared by saving and moving. Without notices or without a shell it does nothing, and a failed
// send is ignored, so the result of the save does not depend on it.
void announce_save_notices(const shell::CallingWindow& window, const vault::SaveNotices& notices) {
  if (notices.empty() || !window.app) return;
  Json payload = Json::object();
  payload["notices"] = notices;
  (void)window.app->emit_to(window.label, std::string(kSaveNoticeEvent), payload);
}

// Ends in one call of `answer`: from the callback once save_vault reports the notebook written, or
// from the last line when that callback never ran. `answered` tells the two apart.
void vault_save(const shell::CallingWindow& window, AppState& state, std::string_view data,
                const std::function<void(const Status&)>& answer, const std::optional<SaveStamp>& stamp) {
  bool answered = false;
  auto saved = with_vault(state, [&](vault::Vault& vault) -> Status {
    // Checked under the same lock as the write, so no other save can slip in between. A stale save
    // writes nothing, since older text must not replace newer, and counts as a success.
    if (state.save_order.is_stale(stamp)) return {};  // a later save is on disk already
    auto written = vault::save_vault(vault, data, [&](const vault::SaveNotices& notices) {
      // Recorded before the answer and still under the lock, so that the next save is compared
      // with this one.
      state.save_order.written(stamp);
      announce_save_notices(window, notices);
      // The page has its answer from here on, so an error in the work that follows the write must
      // not send a second one.
      answered = true;
      answer({});
    });
    if (!written) return fail(written.error());
    return {};
  });
  // Still unanswered after a stale save, which answers success, or after a failure before the
  // write was reported, which answers the error.
  if (!answered) answer(saved ? Status{} : fail(saved.error()));
}

Result<std::string> vault_folder(const shell::CallingWindow&, AppState& state) {
  return with_vault(
      state, [](vault::Vault& vault) -> Result<std::string> { return decode_utf8_lossy(vault.folder.string()); });
}

Status vault_reveal(const shell::CallingWindow&, AppState& state) {
  // The folder is returned by value, so the path stays usable after the lock is released.
  auto folder = with_vault(state, [](vault::Vault& vault) -> Result<std::filesystem::path> { return vault.folder; });
  if (!folder) return fail(folder.error());
  // The desktop is asked without the notebook lock held; whether it opened is not known.
  platform::reveal_in_explorer(*folder, state.test_folder);
  return {};
}

Result<Json> vault_security(const shell::CallingWindow&, AppState& state) {
  auto status = with_vault(state, vault::vault_security_status);
  if (!status) return fail(status.error());
  // The JSON is built from the returned status, after the lock is released.
  return vault::security_status_json(*status);
}

Status vault_lock(const shell::CallingWindow& window, AppState& state) {
  auto locked = with_vault(state, [](vault::Vault& vault) -> Status {
    vault::lock_vault(vault);
    return {};
  });
  // On failure the sticky windows stay open.
  if (!locked) return locked;
  // Locked first, then the sticky windows go, without the notebook lock held.
  if (window.app) sticky::close_sticky_windows(*window.app);
  return {};
}

Result<Json> vault_encrypt(const shell::CallingWindow&, AppState& state, const std::string& password,
                           const Json& data) {
  return with_vault(state, [&](vault::Vault& vault) -> Result<Json> {
    // A refused reservation ends here, before the encryption or the snapshot removal is tried.
    if (auto reserved = vault::reserve_notebook(vault, true); !reserved) return fail(reserved.error());
    auto status = vault::enable_vault_encryption(vault, password, data);
    // Whatever enabling answered, a readable one-time copy of a notebook that is now
    // encrypted goes; it tests the notebook's state for itself.
    snapshot::remove_snapshot_on_encrypt(state.data_dir, vault.folder);
    return status;
  });
}

Result<Json> vault_unlock(const shell::CallingWindow&, AppState& state, const std::string& password) {
  return with_vault(state, [&](vault::Vault& vault) { return vault::unlock_vault(vault, password); });
}

Status vault_password(const shell::CallingWindow&, AppState& state, const std::string& current,
                      const std::string& next) {
  return with_vault(state, [&](vault::Vault& vault) { return vault::change_vault_password(vault, current, next); });
}

Result<Json> vault_cleanup(const shell::CallingWindow&, AppState& state) {
  return with_vault(state, [](vault::Vault& vault) -> Result<Json> {
    // Reserved first: if that is refused, the cleanup does not start.
    if (auto reserved = vault::reserve_notebook(vault, false); !reserved) return fail(reserved.error());
    return vault::cleanup_archived_files(vault);
  });
}

Result<Json> vault_backup(const shell::CallingWindow&, AppState& state) {
  return with_vault(state, vault::encrypted_backup);
}

Result<Json> vault_archive(const shell::CallingWindow&, AppState& state) {
  return with_vault(state, vault::migration_archive);
}

}  // namespace vellumry
