#pragma once
// What the setup program does: install the embedded program per user, with its marker,
// registration, desktop entry, icon and command link, or remove all of that again.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vellumry::update {

struct SetupRequest {
  bool uninstall = false;
  bool silent = false;                          // "/S": nothing is printed but errors
  std::optional<std::filesystem::path> folder;  // "/D=<folder>"
};

// "--updated" and "/currentuser" are accepted (setup is always per user).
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
  std::string setup;  // the setup's own bytes, installed beside the program to uninstall it
};

// The setup's name beside the installed program, which the uninstall registration calls.
inline constexpr std::string_view kInstalledSetupName = "vellumry-setup";

// Every file is written to a temporary name, flushed and renamed into place.
Status install_copy(const SetupPlaces& places, const std::filesystem::path& folder, const SetupPayload& payload);
Status uninstall_copy(const SetupPlaces& places, const std::filesystem::path& folder);

// The desktop entry for an installation folder.
std::string desktop_entry(const std::filesystem::path& folder);

// The shell command that removes the installation in `folder`, printing nothing when `silent`.
std::string uninstall_command(const std::filesystem::path& folder, bool silent);

}  // namespace vellumry::update
