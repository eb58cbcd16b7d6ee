#pragma once
// The open notebook behind the notebook lock, as start-up and the window handlers use it.
#include <filesystem>
#include <optional>

#include "common/result.hpp"
#include "main/app_state.hpp"

namespace vellumry {

// Opens the notebook record for a folder with a key store over "Local State" in the data
// folder; the test folder (when set) keeps the key store's wrapping key.
Result<SharedVault> open_notebook(const std::filesystem::path& notebook_dir, const std::filesystem::path& data_dir,
                                  const std::optional<std::filesystem::path>& test_dir);

// Takes the notebook lock and forgets the key and the unlocked content.
void lock_notebook(const SharedVault& vault);

}  // namespace vellumry
