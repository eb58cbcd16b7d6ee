#include "update/installed/setup_install.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "files/atomic_write.hpp"
#include "files/path_compare.hpp"
#include "os/atomic_temp_name.hpp"
#include "os/file_ops.hpp"
#include "update/installed/identity.hpp"
#include "update/installed/registry.hpp"
#include "update/installed/verify_installation.hpp"

namespace vellumry::update {
namespace {

namespace fs = std::filesystem;
constexpr const char* kDesktopName = "software.quorvale.notes.desktop";
constexpr const char* kIconName = "software.quorvale.notes.svg";
// The folders the setup made outside the installation folder, removed again once empty.
constexpr const char* kMadeFoldersName = "SetupFolders";
constexpr std::size_t kMadeFoldersCap = 64;

fs::path desktop_path(const SetupPlaces& places) { return places.data_home / "applications" / kDesktopName; }
fs::path icon_path(const SetupPlaces& places) {
  return places.data_home / "icons" / "hicolor" / "scalable" / "apps" / kIconName;
}

// A desktop entry's Exec field quotes the path and doubles what the quoting reserves.
std::string exec_quoted(const fs::path& path) {
  std::string out = "\"";
  for (char c : path.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  return out + "\"";
}

// One word for a POSIX shell: single-quoted, each single quote closed, escaped and reopened.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// A link put in place by a rename, so an existing one is swapped whole.
Status place_link(const fs::path& link, const fs::path& target) {
  std::error_code error;
  fs::create_directories(link.parent_path(), error);
  auto temp = file_ops::atomic_temp_name(link.filename().string());
  if (!temp) return fail(temp.error().text());
  const fs::path temp_path = link.parent_path() / *temp;
  fs::create_symlink(target, temp_path, error);
  if (error) return fail(error.message());
  fs::rename(temp_path, link, error);
  if (error) {
    fs::remove(temp_path);
    return fail(error.message());
  }
  return {};
}

// The folders recorded by earlier installs; an unreadable record counts as none.
std::set<fs::path> recorded_folders(const InstallationProfile& profile) {
  std::set<fs::path> folders;
  auto key = open_registry_key(profile, profile.app_key);
  if (!key) return folders;
  auto value = read_registry_value(*key, kMadeFoldersName);
  if (!value || value->type != kRegMultiText || !value->data.is_array()) return folders;
  for (const auto& item : value->data) {
    if (folders.size() == kMadeFoldersCap) break;
    if (item.is_string() && fs::path(item.get<std::string>()).is_absolute()) folders.insert(item.get<std::string>());
  }
  return folders;
}

bool within(const fs::path& path, const fs::path& folder) {
  const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

// The folders that writing these files will create: each file's missing ancestors, except
// the installation folder and what lies in it, which the uninstall removes whole.
std::set<fs::path> folders_to_make(const std::vector<fs::path>& files, const fs::path& folder) {
  std::set<fs::path> missing;
  for (const auto& file : files) {
    std::error_code error;
    for (fs::path parent = file.parent_path(); !parent.empty() && parent != parent.parent_path();
         parent = parent.parent_path()) {
      if (fs::exists(fs::symlink_status(parent, error))) break;
      if (!within(parent, folder)) missing.insert(parent);
    }
  }
  return missing;
}

// Each recorded folder that is now empty, deepest first so that a parent empties in turn. A
// folder that still holds something, or is not a real folder, stays. A folder that cannot be
// removed is left too: an empty folder is no reason to fail the uninstall.
void remove_empty_folders(const std::set<fs::path>& folders) {
  std::vector<fs::path> deepest_first(folders.begin(), folders.end());
  std::ranges::sort(deepest_first, [](const fs::path& a, const fs::path& b) {
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  for (const auto& path : deepest_first) {
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(path, error)) && fs::is_empty(path, error) && !error)
      fs::remove(path, error);
  }
}

Status register_copy(const SetupPlaces& places, const fs::path& folder, const SetupPayload& payload,
                     const std::set<fs::path>& made_folders) {
  auto profile = installation_identity(places.data_dir);
  Json made = Json::array();
  for (const auto& path : made_folders) made.push_back(path.string());
  const std::pair<const char*, RegistryValue> app_values[] = {
      {"InstallLocation", {kRegText, folder.string()}},
      {"ShortcutName", {kRegText, "Vellumry"}},
      {kMadeFoldersName, {kRegMultiText, std::move(made)}},
  };
  const std::pair<const char*, RegistryValue> uninstall_values[] = {
      {"DisplayName", {kRegText, "Vellumry"}},
      {"UninstallString", {kRegText, uninstall_command(folder, false)}},
      {"QuietUninstallString", {kRegText, uninstall_command(folder, true)}},
      {"DisplayVersion", {kRegText, payload.version}},
      {"DisplayIcon", {kRegText, icon_path(places).string()}},
      {"Publisher", {kRegText, "Vellumry"}},
      {"NoModify", {kRegNumber, 1}},
      {"NoRepair", {kRegNumber, 1}},
      {"EstimatedSize",
       {kRegNumber, static_cast<std::uint32_t>((payload.program.size() + payload.setup.size()) / 1024)}},
  };
  for (const auto& [name, value] : app_values) {
    if (auto written = write_registry_value(profile, profile.app_key, name, value); !written) return written;
  }
  for (const auto& [name, value] : uninstall_values) {
    if (auto written = write_registry_value(profile, profile.uninstall_key, name, value); !written) return written;
  }
  return {};
}

}  // namespace

Result<SetupRequest> parse_setup_arguments(const std::vector<std::string>& arguments) {
  SetupRequest request;
  for (const auto& argument : arguments) {
    if (argument == "--updated" || argument == "/currentuser") continue;
    if (argument == "/S") {
      request.silent = true;
    } else if (argument == "--uninstall") {
      request.uninstall = true;
    } else if (argument.starts_with("/D=") && argument.size() > 3) {
      request.folder = fs::path(argument.substr(3));
    } else {
      return fail("Unknown setup argument: " + argument);
    }
  }
  if (request.folder && !request.folder->is_absolute())
    return fail("The installation folder must be an absolute path.");
  return request;
}

std::string desktop_entry(const fs::path& folder) {
  const fs::path exe = folder / std::string(kInstalledExecutableName);
  return "[Desktop Entry]\nType=Application\nVersion=1.4\nName=Vellumry\n"
         "Comment=A Markdown notebook that keeps your notes on your own disk\n"
         "Exec=" +
         exec_quoted(exe) + "\nTryExec=" + exe.string() +
         "\nIcon=software.quorvale.notes\nTerminal=false\nCategories=Office;Utility;TextEditor;\n"
         "Keywords=notes;markdown;notebook;\nStartupWMClass=software.quorvale.notes\n";
}

std::string uninstall_command(const fs::path& folder, bool silent) {
  return shell_quoted((folder / std::string(kInstalledSetupName)).string()) + " --uninstall" + (silent ? " /S " : " ") +
         shell_quoted("/D=" + folder.string());
}

Status install_copy(const SetupPlaces& places, const fs::path& folder, const SetupPayload& payload) {
  for (const auto& apart : {places.data_dir, places.bin_dir}) {
    if (paths_overlap(canonical_folder(folder), canonical_folder(apart))) {
      return fail("The installation must be separate from your notebook and profile.");
    }
  }
  // What this install will create, with what earlier installs (an update's included) made.
  auto profile = installation_identity(places.data_dir);
  auto made_folders = recorded_folders(profile);
  for (const auto& path :
       folders_to_make({desktop_path(places), icon_path(places), places.bin_dir / "vellumry",
                        registry_key_file(profile, profile.app_key), registry_key_file(profile, profile.uninstall_key),
                        folder / std::string(kInstalledExecutableName)},
                       folder)) {
    if (made_folders.size() < kMadeFoldersCap) made_folders.insert(path);
  }
  AtomicWriteOptions program_mode;
  program_mode.new_file_mode = 0755;
  std::string marker = std::string(kInstallationIdentity.substr(0, kInstallationIdentity.size() - 3)) +
                       ",\"version\":\"" + payload.version + "\"}";
  const std::pair<fs::path, std::string> files[] = {
      {folder / "resources" / "vellumry-icon.svg", payload.icon_svg},
      {desktop_path(places), desktop_entry(folder)},
      {icon_path(places), payload.icon_svg},
  };
  // The setup beside the program, so that the uninstall command it registers exists.
  const std::pair<fs::path, std::string_view> programs[] = {
      {folder / std::string(kInstalledExecutableName), payload.program},
      {folder / std::string(kInstalledSetupName), payload.setup},
  };
  for (const auto& [path, bytes] : programs) {
    if (auto written = write_bytes_atomic(path, bytes, program_mode); !written) return written;
  }
  for (const auto& [path, bytes] : files) {
    if (auto written = write_bytes_atomic(path, bytes); !written) return written;
  }
  // The marker last among the files: a folder with a marker holds a whole program.
  if (auto written = write_bytes_atomic(marker_path(folder), marker); !written) return written;
  if (auto registered = register_copy(places, folder, payload, made_folders); !registered) return registered;
  // The command link last: it is a shortcut, and an update's rollback leaves it alone.
  return place_link(places.bin_dir / "vellumry", folder / std::string(kInstalledExecutableName));
}

Status uninstall_copy(const SetupPlaces& places, const fs::path& folder) {
  if (!verify_installation(folder / std::string(kInstalledExecutableName), {places.data_dir})) {
    return fail("No Vellumry installation was found in " + folder.string() + ".");
  }
  auto profile = installation_identity(places.data_dir);
  const auto made_folders = recorded_folders(profile);
  std::error_code error;
  const fs::path link = places.bin_dir / "vellumry";
  if (fs::is_symlink(link, error) && fs::read_symlink(link, error) == folder / std::string(kInstalledExecutableName)) {
    fs::remove(link, error);
  }
  for (const auto& path : {desktop_path(places), icon_path(places), registry_key_file(profile, profile.app_key),
                           registry_key_file(profile, profile.uninstall_key)}) {
    fs::remove(path, error);
  }
  fs::remove_all(folder, error);
  if (error) return fail("The installation folder could not be removed: " + error.message());
  remove_empty_folders(made_folders);
  return {};
}

}  // namespace vellumry::update
