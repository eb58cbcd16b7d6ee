/*
 * Moves the sync settings between their readable and their sealed form. Sealing encrypts the
 * compact JSON of a setting, puts null in its place and hands the sealed text back under its
 * paired name; restoring decrypts that text, parses it and writes the setting back.
 */
#include "vault/sync_settings.hpp"

#include "vault/vault.hpp"

namespace vellumry::vault {
namespace {

struct SyncPair {
  const char* setting;
  const char* sealed;
};
// Both directions walk this table, so a pair added here is sealed and restored alike.
constexpr SyncPair kPairs[] = {{"sync", "syncProtected"}, {"disconnectedSync", "disconnectedSyncProtected"}};

}  // namespace

Result<SealedMembers> seal_sync_settings(Json& settings, keystore::KeyStore& key_store) {
  SealedMembers sealed_members;
  if (!settings.is_object()) return sealed_members;
  for (const SyncPair& pair : kPairs) {
    auto value = settings.find(pair.setting);
    // An absent or falsy setting yields no sealed member.
    if (value == settings.end() || !is_truthy(&*value)) continue;
    auto sealed = key_store.encrypt(compact_json(*value));
    if (!sealed) return fail(sealed.error());
    *value = nullptr;
    sealed_members.emplace_back(pair.sealed, std::move(*sealed));
  }
  return sealed_members;
}

Status restore_sync_settings(const Json& index, Json& settings, keystore::KeyStore& key_store) {
  for (const SyncPair& pair : kPairs) {
    const Json* sealed = member(index, pair.sealed);
    // Without a sealed member the setting stays as the caller passed it.
    if (!is_truthy(sealed)) continue;
    // Settings that are not an object have no place for the setting; answering them
    // without it would drop the connection at the next save.
    if (!sealed->is_string() || !settings.is_object()) return fail(kIndexInvalid);
    auto text = key_store.decrypt(sealed->get_ref<const std::string&>());
    if (!text) return fail(text.error());
    auto value = parse_json_reporting(*text);
    if (!value) return fail(value.error());
    settings[pair.setting] = std::move(*value);
  }
  return {};
}

}  // namespace vellumry::vault
