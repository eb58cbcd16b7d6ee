#pragma once
// Pieces of the two location commands (vault_choose_location, vault_move) that tests
// and other callers reach: the folder picker as seen from a command's worker thread,
// and the move with the way it opens the moved notebook given.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "common/json.hpp"
#include "common/result.hpp"
#include "main/app_state.hpp"
#include "platform/folder_picker.hpp"
#include "shell/shell.hpp"
#include "vault/vault.hpp"

namespace vellumry {

inline constexpr const char* kPickerTitle = "Choose where to keep your notebook";

// Shows the installed folder picker on the UI thread and waits for its answer; on the
// UI thread itself it runs at once. The caller must hold no lock that the UI thread takes.
Result<std::optional<std::filesystem::path>> pick_folder_on_ui_thread(const std::shared_ptr<shell::App>& app,
                                                                      const platform::FolderPickerRequest& request);

// Opens the record of a moved notebook (without a key store: the mover hands over the
// open notebook's).
using MovedNotebookOpener = std::function<Result<vault::Vault>(const std::filesystem::path& folder)>;

// vault_move, which opens the moved notebook with vault::open_vault.
Result<Json> vault_move_opening(const shell::CallingWindow& window, AppState& state, const std::optional<Json>& data,
                                const MovedNotebookOpener& open_moved);

}  // namespace vellumry
