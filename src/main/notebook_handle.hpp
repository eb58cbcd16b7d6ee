#pragma once
// The open notebook behind the notebook lock, as start-up, the commands and the window
// handlers use it.
#include <filesystem>
#include <optional>
#include <utility>

#include "common/result.hpp"
#include "main/app_state.hpp"
#include "vault/vault.hpp"

namespace vellumry {

// Start-up could not open the notebook folder: the program's start-up failure, and the
// answer of a notebook operation without an open notebook.
inline constexpr const char* kNotebookNotOpen = "Your notebook folder could not be opened.";

// Opens the notebook record for a folder with a key store over "Local State" in the data
// folder; the test folder (when set) keeps the key store's wrapping key.
Result<SharedVault> open_notebook(const std::filesystem::path& notebook_dir, const std::filesystem::path& data_dir,
                                  const std::optional<std::filesystem::path>& test_dir);

// Takes the notebook lock and forgets the key and the unlocked content.
void lock_notebook(const SharedVault& vault);

// Runs `operation` on the open notebook with the notebook lock held.
template <typename Operation>
auto with_vault(AppState& state, Operation&& operation) -> decltype(operation(std::declval<vault::Vault&>())) {
  if (!state.vault) return fail(kNotebookNotOpen);
  return state.vault->with(std::forward<Operation>(operation));
}

}  // namespace vellumry
