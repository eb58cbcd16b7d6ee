/*
 * Builds the shared notebook handle and locks the notebook behind it. Ownership moves inward to
 * outward: the key store goes into the vault, and the vault into the guard, so later access passes
 * through the guard's lock.
 */
#include "main/notebook_handle.hpp"

#include "keystore/local_state_key_store.hpp"
#include "platform/data_protection.hpp"
#include "vault/vault.hpp"

namespace vellumry {

Result<SharedVault> open_notebook(const std::filesystem::path& notebook_dir, const std::filesystem::path& data_dir,
                                  const std::optional<std::filesystem::path>& test_dir) {
  auto key_store = std::make_unique<keystore::LocalStateKeyStore>(
      data_dir / "Local State", data_protection::DataProtection(data_protection::wrapping_key_path(test_dir)));
  auto vault = vault::open_vault(notebook_dir, std::move(key_store));
  if (!vault) return fail(vault.error());
  return std::make_shared<NotebookGuard>(std::move(*vault));
}

void lock_notebook(const SharedVault& vault) {
  // A null handle has no notebook behind it, so there is nothing to lock.
  if (!vault) return;
  vault->with([](vault::Vault& record) { vault::lock_vault(record); });
}

}  // namespace vellumry
