#pragma once
// The sync connection in the notebook settings ("sync", "disconnectedSync") never
// reaches the plain index in the clear: the index holds it sealed by the key store as
// the top-level members "syncProtected" and "disconnectedSyncProtected".
#include <string>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "keystore/key_store.hpp"

namespace vellumry::vault {

inline constexpr const char* kIndexInvalid = "The notebook index is invalid.";

// A sealed member of the index: its name and the sealed text.
using SealedMembers = std::vector<std::pair<std::string, std::string>>;

// Seals each truthy sync setting of `settings` (the copy about to be written), leaving
// null in its place, and answers the index members that hold them.
Result<SealedMembers> seal_sync_settings(Json& settings, keystore::KeyStore& key_store);

// In the settings about to be answered: puts back each sealed setting of the index. A
// sealed setting the key store cannot open (its key lost or damaged) is answered as
// null, so the notes never wait on the sync secret; the answer says whether that
// happened (sync then needs reconnecting).
Result<bool> restore_sync_settings(const Json& index, Json& settings, keystore::KeyStore& key_store);

}  // namespace vellumry::vault
