/*
 * Reads and writes registration values in JSON key files, and carries a fixed set of them through
 * a snapshot that can be taken, turned into a record, read back and restored. A snapshot stores no
 * names: slot i belongs to entry i of the matching name array, so reordering an array changes what
 * the slots mean. An empty slot stands for a value that was absent or did not read, and a restore
 * erases that value. A change to a key loads its file, edits the object in memory and replaces the
 * file.
 */
#include "update/installed/registry.hpp"

#include "files/atomic_write.hpp"
#include "update/files/update_files.hpp"
#include "update/release/version.hpp"

namespace vellumry::update {
namespace {

constexpr std::uint64_t kKeyCap = 65536;

// Trailing separators dropped; letter case kept (Linux names are case-sensitive).
std::string folder_key(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // The size test keeps the root from vanishing: "//" shrinks to "/", not to an empty text.
  return text;
}

// Drops NULs at the end of the text but keeps those inside it. A value of another type, or one
// whose data is not a string, gives nothing.
std::optional<std::string> text_of(const std::optional<RegistryValue>& value) {
  if (!value || (value->type != kRegText && value->type != kRegExpandText) || !value->data.is_string()) {
    return std::nullopt;
  }
  std::string text = value->data.get<std::string>();
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// Compares text without asking the file system: "/a/b/" matches "/a/b", but another path that
// reaches the same folder through a link does not.
bool names_folder(const std::optional<RegistryValue>& value, const std::filesystem::path& folder) {
  auto text = text_of(value);
  return text && folder_key(*text) == folder_key(folder.string());
}

Json stored(const RegistryValue& value) {
  Json entry = Json::object();
  entry["type"] = value.type;
  entry["data"] = value.data;
  return entry;
}

// Merges the slots into the key: a filled one overwrites its value, an empty one erases it, and
// values not listed in `names` stay. A "KeepShortcuts" written after a snapshot without one is
// therefore gone after the restore. The shared N makes names and slots agree in number at compile
// time.
template <std::size_t N>
Status restore_key(const InstallationProfile& profile, const std::string& key, const std::array<const char*, N>& names,
                   const std::array<std::optional<RegistryValue>, N>& values) {
  auto existing = open_registry_key(profile, key);
  Json contents = existing ? *existing : Json::object();
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i])
      contents[names[i]] = stored(*values[i]);
    else
      contents.erase(names[i]);
  }
  return write_file_atomic(registry_key_file(profile, key), contents);
}

template <std::size_t N>
Json key_record(const std::array<const char*, N>& names, const std::array<std::optional<RegistryValue>, N>& values) {
  Json key = Json::object();
  for (std::size_t i = 0; i < N; ++i) {
    if (values[i]) key[names[i]] = stored(*values[i]);
  }
  return key;
}

// Fills only the slots whose values read back and reports no error for the rest.
template <std::size_t N>
void read_key_record(const Json* key, const std::array<const char*, N>& names,
                     std::array<std::optional<RegistryValue>, N>& values) {
  if (!key || !key->is_object()) return;
  for (std::size_t i = 0; i < N; ++i) {
    if (auto value = read_registry_value(*key, names[i])) values[i] = std::move(*value);
  }
}

}  // namespace

std::filesystem::path registry_key_file(const InstallationProfile& profile, const std::string& key) {
  return profile.registry_root / (key + ".json");
}

// Refuses a document that is not an object, such as a list, so that callers can look up, add and
// erase members by name. The answer is a copy in memory; edits reach the file only through a
// write.
Result<Json> open_registry_key(const InstallationProfile& profile, const std::string& key) {
  auto contents = update::read_update_json(registry_key_file(profile, key), kKeyCap);
  if (!contents) return fail(contents.error());
  if (!contents->is_object()) return fail("Invalid update state.");
  return std::move(*contents);
}

Result<RegistryValue> read_registry_value(const Json& key, const std::string& name) {
  const Json* entry = member(key, name);
  if (!entry || !entry->is_object()) return fail("The registration value is missing.");
  const Json* type = member(*entry, "type");
  const Json* data = member(*entry, "data");
  if (!type || !type->is_number_integer() || !data) return fail("The registration value is unreadable.");
  // Taken as 64 bits and range-checked before the cast: 4294967297 cut to 32 bits would become 1
  // and pass as a text type.
  auto number = type->get<std::int64_t>();
  if (number < 0 || number > 11) return fail("The registration value is unreadable.");
  return RegistryValue{static_cast<int>(number), *data};
}

Status write_registry_value(const InstallationProfile& profile, const std::string& key, const std::string& name,
                            const RegistryValue& value) {
  auto existing = open_registry_key(profile, key);
  Json contents = existing ? *existing : Json::object();
  contents[name] = stored(value);
  return write_file_atomic(registry_key_file(profile, key), contents);
}

Result<RegistrationSnapshot> read_uninstall_registration(const InstallationProfile& profile,
                                                         const std::filesystem::path& folder) {
  auto app = open_registry_key(profile, profile.app_key);
  auto uninstall = open_registry_key(profile, profile.uninstall_key);
  // Both keys have to open, while single values may be missing and leave their slots empty.
  if (!app || !uninstall) return fail("The installation registration is missing.");
  RegistrationSnapshot snapshot;
  for (std::size_t i = 0; i < kAppValueNames.size(); ++i) {
    if (auto value = read_registry_value(*app, kAppValueNames[i])) snapshot.app[i] = std::move(*value);
  }
  for (std::size_t i = 0; i < kUninstallValueNames.size(); ++i) {
    if (auto value = read_registry_value(*uninstall, kUninstallValueNames[i])) snapshot.uninstall[i] = *value;
  }
  // Slot 0 is InstallLocation, the one value that must be present, as it ties the registration to
  // `folder`.
  if (!names_folder(snapshot.app[0], folder)) return fail("The installed application registration does not match.");
  return snapshot;
}

Status restore_uninstall_registration(const InstallationProfile& profile, const std::filesystem::path& folder,
                                      const RegistrationSnapshot& snapshot) {
  // Slot 3 is DisplayVersion; a snapshot without a release version there is refused before
  // anything is written.
  auto version = text_of(snapshot.uninstall[3]);
  if (!version || !update::parse_release_version(*version) || !names_folder(snapshot.app[0], folder)) {
    return fail("Invalid installation recovery metadata.");
  }
  // An absent value passes because restoring it means erasing it. Otherwise only plain text or a
  // number from 0 to 4294967295 is accepted.
  auto supported = [](const std::optional<RegistryValue>& value) {
    return !value || (value->type == kRegText && value->data.is_string()) ||
           (value->type == kRegNumber && value->data.is_number_unsigned() &&
            value->data.get<std::uint64_t>() <= 0xffffffffu);
  };
  // Both arrays are checked ahead of the first write, so a refused snapshot leaves both key files
  // as they were.
  for (const auto& value : snapshot.app) {
    if (!supported(value)) return fail("Unsupported installation registration value.");
  }
  for (const auto& value : snapshot.uninstall) {
    if (!supported(value)) return fail("Unsupported installation registration value.");
  }
  // Two separate file replacements: if the second fails, the app key already holds the restored
  // values.
  if (auto restored = restore_key(profile, profile.app_key, kAppValueNames, snapshot.app); !restored) return restored;
  return restore_key(profile, profile.uninstall_key, kUninstallValueNames, snapshot.uninstall);
}

// Empty slots are left out, so they read back as empty and a later restore still erases them.
Json registration_record(const RegistrationSnapshot& snapshot) {
  Json record = Json::object();
  record["app"] = key_record(kAppValueNames, snapshot.app);
  record["uninstall"] = key_record(kUninstallValueNames, snapshot.uninstall);
  return record;
}

// Reports no error: a record that is not an object gives an empty snapshot, which the restore
// refuses for its missing version.
RegistrationSnapshot registration_from_record(const Json& record) {
  RegistrationSnapshot snapshot;
  if (!record.is_object()) return snapshot;
  read_key_record(member(record, "app"), kAppValueNames, snapshot.app);
  read_key_record(member(record, "uninstall"), kUninstallValueNames, snapshot.uninstall);
  return snapshot;
}

}  // namespace vellumry::update
