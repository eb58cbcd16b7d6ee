#pragma once
// What the setup program does: install the embedded program per user, with its marker,
// registration, desktop entry, icon and command link, or remove all of that again.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace vellumry::installed {

struct SetupRequest {
  bool uninstall = false;
  std::optional<std::filesystem::path> folder;  // "/D=<folder>"
};

// "/S", "--updated" and "/currentuser" are accepted (setup is always silent and per user).
Result<SetupRequest> parse_setup_arguments(const std::vector<std::string>& arguments);

struct SetupPlaces {
  std::filesystem::path data_home;  // ${XDG_DATA_HOME:-~/.local/share}
  std::filesystem::path bin_dir;    // ~/.local/bin
  std::filesystem::path data_dir;   // the program's data folder (registry stand-in)
  std::filesystem::path default_folder() const { return data_home / "vellumry" / "app"; }
};

struct SetupPayload {
  std::string program;  // the executable's bytes
  std::string icon_svg;
  std::string version;
};

// Every file is written to a temporary name, flushed and renamed into place.
Status install_copy(const SetupPlaces& places, const std::filesystem::path& folder, const SetupPayload& payload);
Status uninstall_copy(const SetupPlaces& places, const std::filesystem::path& folder);

// The desktop entry for an installation folder.
std::string desktop_entry(const std::filesystem::path& folder);

}  // namespace vellumry::installed
