/*
 * Swaps the sync settings for sealed index members before a write and puts them back after a read.
 * Both directions walk the same table of pairs, so a setting added there is sealed and restored
 * alike.
 */
#include "vault/plain/sync_settings.hpp"

namespace vellumry::vault {
namespace {

struct SyncPair {
  const char* setting;
  const char* sealed;
};
constexpr SyncPair kPairs[] = {{"sync", "syncProtected"}, {"disconnectedSync", "disconnectedSyncProtected"}};

}  // namespace

Result<SealedMembers> seal_sync_settings(Json& settings, keystore::KeyStore& key_store) {
  SealedMembers sealed_members;
  if (!settings.is_object()) return sealed_members;
  for (const SyncPair& pair : kPairs) {
    auto value = settings.find(pair.setting);
    // A missing or falsy setting is left as it stands and gets no sealed member.
    if (value == settings.end() || !is_truthy(&*value)) continue;
    // Sealed before the value is nulled, so a refused encryption does not lose this setting.
    auto sealed = key_store.encrypt(compact_json(*value));
    if (!sealed) return fail(sealed.error());
    *value = nullptr;
    sealed_members.emplace_back(pair.sealed, std::move(*sealed));
  }
  return sealed_members;
}

Result<bool> restore_sync_settings(const Json& index, Json& settings, keystore::KeyStore& key_store) {
  bool unreadable = false;
  for (const SyncPair& pair : kPairs) {
    const Json* sealed = member(index, pair.sealed);
    if (!is_truthy(sealed)) continue;
    // Settings that are not an object have no place for the setting; answering them
    // without it would drop the connection at the next save.
    if (!sealed->is_string() || !settings.is_object()) return fail(kIndexInvalid);
    auto text = key_store.decrypt(sealed->get_ref<const std::string&>());
    // A failed decryption and text that is not valid JSON are treated alike: the setting becomes
    // null and the loop goes on to the next pair.
    auto value = text ? parse_json(*text) : std::nullopt;
    if (!value) {
      settings[pair.setting] = nullptr;
      unreadable = true;
      continue;
    }
    settings[pair.setting] = std::move(*value);
  }
  return unreadable;
}

}  // namespace vellumry::vault
