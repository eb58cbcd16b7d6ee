// vault_choose_location and vault_move: choosing a new notebook folder with the native
// picker and moving the notebook there (location/notebook_move).
#include "main/vault_location_commands.hpp"

#include <future>
#include <utility>

#include "common/guarded.hpp"
#include "files/path_compare.hpp"
#include "location/notebook_inventory.hpp"
#include "location/notebook_move.hpp"
#include "main/notebook_handle.hpp"
#include "main/page_events.hpp"
#include "main/vault_commands.hpp"
#include "sticky/sticky_windows.hpp"

namespace vellumry {
namespace {

constexpr const char* kNoPicker = "The folder picker is not available.";
constexpr const char* kPickerGone = "The folder picker closed without an answer.";
constexpr const char* kInsideInstallation = "Choose a notebook folder outside the Vellumry installation.";
constexpr const char* kChooseFirst = "Choose a folder first.";

Result<vault::Vault> open_moved_notebook(const std::filesystem::path& folder) {
  return vault::open_vault(folder, nullptr);
}

std::optional<std::filesystem::path> start_folder_for(const std::filesystem::path& notebook) {
  const std::filesystem::path parent = notebook.parent_path();
  if (parent.empty() || parent == notebook) return std::nullopt;
  return parent;
}

}  // namespace

Result<std::optional<std::filesystem::path>> pick_folder_on_ui_thread(const std::shared_ptr<shell::App>& app,
                                                                      const platform::FolderPickerRequest& request) {
  platform::FolderPicker picker = platform::folder_picker();
  if (!picker || !app) return fail(kNoPicker);
  if (app->on_ui_thread()) return picker(request);
  auto answer = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
  auto future = answer->get_future();
  app->post([answer, picker, request] { answer->set_value(picker(request)); });
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The UI thread dropped the task (the program is closing).
    return fail(kPickerGone);
  }
}

Result<std::optional<std::string>> vault_choose_location(const shell::CallingWindow& window, AppState& state) {
  state.pending_location.lock()->reset();
  if (!state.vault) return fail(kNotebookNotOpen);
  const std::filesystem::path current = state.vault->lock()->folder;
  // No lock is held while the user looks at the picker.
  auto picked = pick_folder_on_ui_thread(
      window.app, platform::FolderPickerRequest{kPickerTitle, window.label, start_folder_for(current)});
  if (!picked) return fail(picked.error());
  if (!*picked) return std::optional<std::string>();
  auto target = location::choose_notebook_folder(current, **picked);
  if (!target) return fail(target.error());
  if (state.install_dir && paths_overlap(*state.install_dir, *target)) return fail(kInsideInstallation);
  *state.pending_location.lock() = *target;
  return std::optional(location::path_text(*target));
}

Result<Json> vault_move(const shell::CallingWindow& window, AppState& state, const std::optional<Json>& data) {
  return vault_move_opening(window, state, data, open_moved_notebook);
}

Result<Json> vault_move_opening(const shell::CallingWindow& window, AppState& state, const std::optional<Json>& data,
                                const MovedNotebookOpener& open_moved) {
  std::optional<std::filesystem::path> target = std::exchange(*state.pending_location.lock(), std::nullopt);
  if (!target) return fail(kChooseFirst);
  if (!state.vault) return fail(kNotebookNotOpen);

  auto held = state.vault->lock();
  vault::Vault& current = *held;
  // A notebook another copy has open is neither saved nor moved from under it.
  if (auto reserved = vault::reserve_notebook(current, false); !reserved) return fail(reserved.error());
  if (data) {
    auto saved = vault::save_vault(current, compact_json(*data));
    if (!saved) return fail(saved.error());
    // Told now: whatever becomes of the move, the copies kept are in the folder saved to.
    announce_save_notices(window, *saved);
  }
  auto security = vault::vault_security_status(current);
  if (!security) return fail(security.error());
  const bool encrypted = security->enabled;

  // The new record is opened before the location file names the target, so that the
  // notebook this program keeps open and the one the next start opens never differ.
  std::optional<vault::Vault> moved_vault;
  auto moved =
      location::move_notebook(current.folder, *target, state.data_dir / "notebook-location.json", [&]() -> Status {
        auto opened = open_moved(*target);
        if (!opened) return fail(opened.error());
        moved_vault = std::move(*opened);
        return {};
      });
  if (!moved) return fail(moved.error());

  vault::lock_vault(current);
  // The same key store ("Local State" in the data folder) serves the moved notebook.
  moved_vault->key_store = std::move(current.key_store);
  current = std::move(*moved_vault);

  if (encrypted) {
    if (window.app) {
      sticky::close_sticky_windows(*window.app);
      (void)window.app->emit(std::string(kLockedEvent), nullptr);
    }
  } else if (auto loaded = vault::load_vault(current); !loaded) {
    return fail(loaded.error());
  }
  Json result = Json::object();
  result["root"] = location::path_text(moved->root);
  result["files"] = moved->files;
  result["encrypted"] = encrypted;
  return result;
}

}  // namespace vellumry
