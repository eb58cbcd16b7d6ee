/*
 * Turns command-line and environment text into start-up settings. The folder from
 * read_test_folder, passed to decide_folders, selects test mode, and debugging arguments are
 * produced in test mode only.
 */
#include "main/startup_args.hpp"

#include <cstdlib>

namespace vellumry {

std::optional<std::string> arg_with_prefix(const std::vector<std::string>& args, std::string_view prefix) {
  for (const auto& arg : args) {
    // An argument equal to the prefix gives an empty string, not nullopt.
    if (std::string_view(arg).starts_with(prefix)) return arg.substr(prefix.size());
  }
  return std::nullopt;
}

std::optional<std::uint16_t> parse_debugging_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps the value at 655359 or less, so a long text cannot wrap
    // round: 65535 passes, 65536 stops here.
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::string> debugging_browser_args(bool test_mode, const char* port_variable) {
  if (!test_mode || !port_variable) return std::nullopt;
  auto port = parse_debugging_port(port_variable);
  if (!port) return std::nullopt;
  return "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --remote-debugging-port=" +
         std::to_string(*port);
}

platform::TestFolder read_test_folder() {
  const char* variable = std::getenv("QUORVALE_NOTES_TEST_DIR");
  if (!variable) return std::nullopt;
  return std::filesystem::path(variable);
}

std::optional<StartupFolders> decide_folders(const platform::TestFolder& test_folder,
                                             const std::optional<std::filesystem::path>& app_data,
                                             const std::optional<std::filesystem::path>& documents) {
  // The test folder is decided first, so a test run needs neither user folder: /t gives
  // /t/app-data and the single candidate /t/notebook.
  if (test_folder) return StartupFolders{*test_folder / "app-data", {*test_folder / "notebook"}, true};
  // One missing folder is enough for nullopt.
  if (!app_data || !documents) return std::nullopt;
  // Order matters: resolve_startup_location takes the first candidate that exists, and the last
  // when none does.
  return StartupFolders{
      *app_data / "quorvale-notes", {*documents / "Quorvale Notes", *documents / "Zorth Notes"}, false};
}

}  // namespace vellumry
