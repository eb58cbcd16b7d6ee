#pragma once
// Bodies of the 14 notebook commands. The command table (command_table.cpp) reads the
// named arguments and passes the main-window check before it calls one of these on a
// worker thread; a body may block (locks, disk, the folder picker) for as long as it needs.
#include <functional>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "main/app_state.hpp"
#include "main/command_table.hpp"
#include "shell/shell.hpp"
#include "vault/vault.hpp"

namespace vellumry {

// Tells the calling window what a save kept in ".quorvale/recovered"; nothing when none.
void announce_save_notices(const shell::CallingWindow& window, const vault::SaveNotices& notices);

// The NotebookDocument as compact JSON text ("null" while a plain notebook has no index yet).
Result<std::string> vault_load(const shell::CallingWindow& window, AppState& state);
// The load command: that text as the answer.
void run_load_command(CommandCall& call);
// Saves the document given as JSON text already checked as JSON, answered through `answer`
// (once) as soon as the notebook is on disk: freeing the files a large save replaced
// follows the answer.
void vault_save(const shell::CallingWindow& window, AppState& state, std::string_view data,
                const std::function<void(const Status&)>& answer, const std::optional<SaveStamp>& stamp = std::nullopt);
Result<std::string> vault_folder(const shell::CallingWindow& window, AppState& state);
Status vault_reveal(const shell::CallingWindow& window, AppState& state);
// The SecurityStatus object.
Result<Json> vault_security(const shell::CallingWindow& window, AppState& state);
Result<Json> vault_encrypt(const shell::CallingWindow& window, AppState& state, const std::string& password,
                           const Json& data);
Result<Json> vault_unlock(const shell::CallingWindow& window, AppState& state, const std::string& password);
Status vault_lock(const shell::CallingWindow& window, AppState& state);
Status vault_password(const shell::CallingWindow& window, AppState& state, const std::string& current,
                      const std::string& next);
Result<Json> vault_cleanup(const shell::CallingWindow& window, AppState& state);
// The ProtectedVaultEnvelope object.
Result<Json> vault_backup(const shell::CallingWindow& window, AppState& state);
// The list of ArchiveEntry objects.
Result<Json> vault_archive(const shell::CallingWindow& window, AppState& state);
// The chosen folder, or nullopt when the user cancelled the picker.
Result<std::optional<std::string>> vault_choose_location(const shell::CallingWindow& window, AppState& state);
// `data` is absent when the page sent none or null. Answers the NotebookMoveResult.
Result<Json> vault_move(const shell::CallingWindow& window, AppState& state, const std::optional<Json>& data);

}  // namespace vellumry
