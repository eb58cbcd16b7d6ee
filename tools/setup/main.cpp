// vellumry-setup [/S] [--updated] [/currentuser] [/D=<folder>] [--uninstall]
// Installs the embedded program for the current user (or removes it), says what it did and
// where unless silent ("/S"), and exits 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "files/bounded_read.hpp"
#include "main/startup_args.hpp"
#include "platform/folders.hpp"
#include "update/installed/setup_install.hpp"
#include "update/service/updater.hpp"

namespace vellumry::assets {
const AssetTable& setup_payload();
}

namespace {

using namespace vellumry;

int failed(const std::string& text) {
  std::fprintf(stderr, "Vellumry setup: %s\n", text.c_str());
  return 1;
}

int done(const update::SetupRequest& request, const std::string& line) {
  if (!request.silent) std::printf("%s\n", line.c_str());
  return 0;
}

// The setup's own bytes, installed beside the program for the uninstall command.
constexpr std::uint64_t kSetupCap = 1ull << 30;

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto request = update::parse_setup_arguments(arguments);
  if (!request) return failed(request.error());
  const char* home = std::getenv("HOME");
  if (!home || !*home) return failed("HOME is not set, so there is no place to install Vellumry for you.");
  const char* xdg_data = std::getenv("XDG_DATA_HOME");
  update::SetupPlaces places;
  places.data_home = (xdg_data && *xdg_data == '/') ? std::filesystem::path(xdg_data)
                                                    : std::filesystem::path(home) / ".local" / "share";
  places.bin_dir = std::filesystem::path(home) / ".local" / "bin";
  // The data folder the program itself will use, so the registration lies where it reads it.
  auto folders = decide_folders(read_test_folder(), platform::known_folder_path(platform::KnownFolder::ApplicationData),
                                platform::known_folder_path(platform::KnownFolder::Documents));
  if (!folders) return failed("The system did not report your data folder.");
  places.data_dir = folders->data_dir;
  const auto folder = request->folder.value_or(places.default_folder());

  if (request->uninstall) {
    auto removed = update::uninstall_copy(places, folder);
    return removed ? done(*request, "Removed Vellumry from " + folder.string() + ".") : failed(removed.error());
  }
  const auto& table = assets::setup_payload();
  auto program = table.read("/vellumry");
  if (!program) return failed(program.error());
  auto icon = table.read("/vellumry-icon.svg");
  if (!icon) return failed(icon.error());
  auto setup = read_regular_file("/proc/self/exe", kSetupCap, /*follow_link=*/true);
  if (!setup) return failed("The setup could not read itself: " + setup.error().text());
  const std::string version = update::release_version();
  auto installed_copy =
      update::install_copy(places, folder, {std::move(*program), std::move(*icon), version, std::move(*setup)});
  if (!installed_copy) return failed(installed_copy.error());
  return done(*request, "Installed Vellumry " + version + " in " + folder.string() + ".");
}
