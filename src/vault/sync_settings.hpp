#pragma once
// The sync connection in the notebook settings ("sync", "disconnectedSync") never
// reaches the plain index in the clear: the index holds it sealed by the key store as
// the top-level members "syncProtected" and "disconnectedSyncProtected".
#include "common/json.hpp"
#include "common/result.hpp"
#include "keystore/key_store.hpp"

namespace vellumry::vault {

// In the index about to be written: seals each truthy setting and leaves null in its place.
Status seal_sync_settings(Json& index, keystore::KeyStore& key_store);

// In the settings about to be answered: puts back each sealed setting of the index.
Status restore_sync_settings(const Json& index, Json& settings, keystore::KeyStore& key_store);

}  // namespace vellumry::vault
