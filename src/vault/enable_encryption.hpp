#pragma once
// The migration from the plain engine to the encrypted one: turning a plain notebook into
// an encrypted one, and the cleanup that archives the readable notebook files into the
// encrypted file and deletes those whose content is still what was archived. Both run
// with the notebook lock held.
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/vault.hpp"

namespace vellumry::vault {

inline constexpr const char* kAlreadyEncrypted = "This notebook is already encrypted.";
// The marker's exact bytes: {"kind":"quorvale-encrypted-notebook","version":1}.
inline constexpr const char* kMarkerKind = "quorvale-encrypted-notebook";

// Answers the SecurityStatus after the cleanup that enabling runs at once. All or nothing:
// refused before anything is written when the drive lacks the room; a failure before the
// encrypted file and the marker are both in place takes them back and answers why, the
// notebook plain as it was; after that the change stands, and readable files that could
// not be removed yet are a cleanup pending.
Result<Json> enable_vault_encryption(Vault& vault, std::string_view password, const Json& document);

// Answers the SecurityStatus: enabled, unlocked, whether plaintext files remain, and the
// number of archived files.
Result<Json> cleanup_archived_files(Vault& vault);

}  // namespace vellumry::vault
