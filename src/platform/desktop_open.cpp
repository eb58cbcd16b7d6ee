#include "platform/desktop_open.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <system_error>

namespace vellumry::platform {

namespace {

// In test mode nothing is handed to the desktop (no browser starts during a test run):
// each target is appended to "opened.txt" in the test folder instead.
bool record_in_test_mode(const std::string& target) {
  const char* test_dir = g_getenv("QUORVALE_NOTES_TEST_DIR");
  if (!test_dir) return false;
  std::string path = *test_dir ? std::string(test_dir) + "/opened.txt" : "opened.txt";
  if (FILE* file = std::fopen(path.c_str(), "ae")) {
    std::fprintf(file, "%s\n", target.c_str());
    std::fclose(file);
  }
  return true;
}

}  // namespace

void shell_open(const std::string& target) {
  if (record_in_test_mode(target)) return;
  // A URI is handed over as it is; never through a shell, so nothing in it is run.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error)) g_clear_error(&error);
}

void reveal_in_explorer(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;
  GFile* file = g_file_new_for_path(folder.c_str());
  char* uri = g_file_get_uri(file);
  if (uri) shell_open(uri);
  g_free(uri);
  g_object_unref(file);
}

void open_web_url(const Url& url) {
  if (url.scheme != "https" && url.scheme != "http") return;
  shell_open(url.href);
}

void set_app_user_model_id(const std::string& id) { g_set_prgname(id.c_str()); }

}  // namespace vellumry::platform
