#pragma once
// The per-user registration of an installed copy, kept in a registry stand-in: one JSON
// file per key under the data folder, each value {"type": N, "data": ...} with the
// registry's type numbers (1 text, 2 expandable text, 4 32-bit number).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "update/installed/identity.hpp"

namespace vellumry::update {

inline constexpr int kRegText = 1;
inline constexpr int kRegExpandText = 2;
inline constexpr int kRegNumber = 4;
inline constexpr int kRegMultiText = 7;  // a list of texts

struct RegistryValue {
  int type = 0;
  Json data;
};

inline constexpr std::array<const char*, 4> kAppValueNames = {"InstallLocation", "KeepShortcuts", "ShortcutName",
                                                              "MenuDirectory"};
inline constexpr std::array<const char*, 9> kUninstallValueNames = {
    "DisplayName", "UninstallString", "QuietUninstallString", "DisplayVersion", "DisplayIcon", "Publisher",
    "NoModify",    "NoRepair",        "EstimatedSize"};

struct RegistrationSnapshot {
  std::array<std::optional<RegistryValue>, 4> app;
  std::array<std::optional<RegistryValue>, 9> uninstall;
};

std::filesystem::path registry_key_file(const InstallationProfile& profile, const std::string& key);

// A key's values in their stored order; the key must exist.
Result<Json> open_registry_key(const InstallationProfile& profile, const std::string& key);
Result<RegistryValue> read_registry_value(const Json& key, const std::string& name);
// A write rewrites the key's file whole; a missing key is created.
Status write_registry_value(const InstallationProfile& profile, const std::string& key, const std::string& name,
                            const RegistryValue& value);

Result<RegistrationSnapshot> read_uninstall_registration(const InstallationProfile& profile,
                                                         const std::filesystem::path& folder);
Status restore_uninstall_registration(const InstallationProfile& profile, const std::filesystem::path& folder,
                                      const RegistrationSnapshot& snapshot);

// The snapshot in the form of the stand-in's key files, {"app": {...}, "uninstall": {...}},
// for the apply journal: a killed apply's recovery restores it. Values that do not read
// back come back absent; the restore checks what it writes.
Json registration_record(const RegistrationSnapshot& snapshot);
RegistrationSnapshot registration_from_record(const Json& record);

}  // namespace vellumry::update
