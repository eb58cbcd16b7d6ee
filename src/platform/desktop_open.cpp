/*
 * Passes targets to GLib's default handler for their URI, or records them when a test folder is
 * set. Folders and web addresses are checked first and then go through the same opening function,
 * so the test diversion covers both.
 */
#include "platform/desktop_open.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <system_error>

namespace vellumry::platform {

namespace {

// Answers true even if the record cannot be written, so a test run never falls through to the
// desktop.
bool record_in_test_run(const std::string& target, const TestFolder& test_folder) {
  if (!test_folder) return false;
  const std::filesystem::path path = *test_folder / "opened.txt";
  if (FILE* file = std::fopen(path.c_str(), "ae")) {
    std::fprintf(file, "%s\n", target.c_str());
    std::fclose(file);
  }
  return true;
}

}  // namespace

void shell_open(const std::string& target, const TestFolder& test_folder) {
  if (record_in_test_run(target, test_folder)) return;
  // A URI is handed over as it is; never through a shell, so nothing in it is run.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error)) g_clear_error(&error);
}

void reveal_in_explorer(const std::filesystem::path& folder, const TestFolder& test_folder) {
  std::error_code ec;
  // The error_code overload does not throw; a folder that cannot be examined is dropped like a
  // missing one.
  if (!std::filesystem::is_directory(folder, ec)) return;
  GFile* file = g_file_new_for_path(folder.c_str());
  char* uri = g_file_get_uri(file);
  if (uri) shell_open(uri, test_folder);
  g_free(uri);
  g_object_unref(file);
}

void open_web_url(const Url& url, const TestFolder& test_folder) {
  if (url.scheme != "https" && url.scheme != "http") return;
  shell_open(url.href, test_folder);
}

void set_app_user_model_id(const std::string& id) { g_set_prgname(id.c_str()); }

}  // namespace vellumry::platform
