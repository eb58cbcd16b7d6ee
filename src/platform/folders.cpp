/*
 * Looks up user folders through GLib and prepares a private runtime folder. Lookups answer nullopt
 * when no usable path is found; the runtime folder is also refused unless its owner and mode pass
 * a check.
 */
#include "platform/folders.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace vellumry::platform {

std::optional<std::filesystem::path> known_folder_path(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::ApplicationData: {
      const char* dir = g_get_user_data_dir();
      if (!dir || !*dir) return std::nullopt;
      return std::filesystem::path(dir);
    }
    case KnownFolder::Documents: {
      if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); dir && *dir) {
        return std::filesystem::path(dir);
      }
      const char* home = g_get_home_dir();
      if (!home || !*home) return std::nullopt;
      return std::filesystem::path(home) / "Documents";
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> runtime_folder() {
  std::filesystem::path base;
  if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    base = runtime;
  } else {
    base = std::filesystem::path(g_get_tmp_dir()) / ("vellumry-" + std::to_string(getuid()));
    // An existing folder is accepted for now, since an earlier run may have made it; the check
    // below decides.
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  }
  // The folder must be ours and private: a shared temp folder may hold someone else's.
  struct stat info {};
  // lstat does not follow a link, so a link at this name is refused. Any group or other permission
  // bit fails too: 0700 passes, 0755 does not.
  if (lstat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 0077) != 0) {
    return std::nullopt;
  }
  return base;
}

}  // namespace vellumry::platform
