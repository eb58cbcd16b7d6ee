#pragma once
// What start-up reads from its command line and environment.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/test_folder.hpp"

namespace vellumry {

inline constexpr std::string_view kApplyUpdateSwitch = "--vellumry-apply-update=";
inline constexpr std::string_view kUpdateHealthSwitch = "--vellumry-update-health=";

// The rest of the first argument (the program's own path included) that begins with
// the prefix, compared byte for byte; nullopt when none does.
std::optional<std::string> arg_with_prefix(const std::vector<std::string>& args, std::string_view prefix);

// An unsigned 16-bit port: an optional "+", then digits only; 1 to 65535.
std::optional<std::uint16_t> parse_debugging_port(std::string_view text);

// The extra engine arguments for a valid debugging port in test mode.
std::optional<std::string> debugging_browser_args(bool test_mode, const char* port_variable);

struct StartupFolders {
  std::filesystem::path data_dir;
  std::vector<std::filesystem::path> notebook_candidates;
  bool test_mode = false;
};

// QUORVALE_NOTES_TEST_DIR: set, even empty, it makes a test run. Start-up reads it once and
// passes the folder on.
platform::TestFolder read_test_folder();

// In a test run, the folders in the test folder; otherwise the user's data and Documents
// folders, or nullopt when the system reports neither.
std::optional<StartupFolders> decide_folders(const platform::TestFolder& test_folder,
                                             const std::optional<std::filesystem::path>& app_data,
                                             const std::optional<std::filesystem::path>& documents);

}  // namespace vellumry
