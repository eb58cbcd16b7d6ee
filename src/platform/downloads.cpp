/*
 * Finds the download folder, turns a suggested name into a plain one and claims a free path for
 * it. The steps build on each other: reserving joins the name to the folder as given, so a page's
 * suggestion has to be sanitised before it gets there.
 */
#include "platform/downloads.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/os_error.hpp"

namespace vellumry::platform {
namespace {

// With the usual limit of 255 bytes per file name, 200 leaves room for a suffix such as " (1000)".
constexpr std::size_t kMaxNameBytes = 200;
constexpr int kMaxAttempts = 1000;

std::filesystem::path home_downloads() {
  const char* home = g_get_home_dir();
  return std::filesystem::path(home ? home : "/") / "Downloads";
}

// Cuts to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // Steps back from a continuation byte to the start of its character. Cutting "aé" (3 bytes) to 2
  // finds the second byte of "é" at index 2, moves to 1 and leaves "a".
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

Result<std::filesystem::path> download_folder(const std::optional<std::filesystem::path>& test_folder) {
  std::filesystem::path folder;
  if (test_folder) {
    folder = *test_folder / "downloads";
  } else if (const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg && *xdg) {
    folder = xdg;
  } else {
    folder = home_downloads();
  }
  std::error_code ec;
  // A folder that already exists is no error here.
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    return fail("The download folder " + folder.string() + " could not be created: " + os_error_text(ec.value()));
  }
  return folder;
}

// For example, "docs/..a:b?." loses its folder, becomes "..a-b-." when reserved characters are
// replaced, and ends as "a-b-" once the outer dots are trimmed.
std::string sanitise_download_name(std::string_view suggested) {
  // Only the last path part counts: a suggestion never names a folder.
  if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
    suggested.remove_prefix(slash + 1);
  }
  std::string name;
  for (char c : suggested) {
    auto byte = static_cast<unsigned char>(c);
    bool reserved = byte < 0x20 || byte == 0x7F || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
    name += reserved ? '-' : c;
  }
  // No hidden files, and no names that trail off in dots or spaces.
  std::size_t start = name.find_first_not_of(". ");
  name = start == std::string::npos ? std::string() : name.substr(start);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  name = cut_utf8(std::move(name), kMaxNameBytes);
  return name.empty() ? "download" : name;
}

Result<std::filesystem::path> reserve_download(const std::filesystem::path& folder, std::string_view name) {
  const std::string whole(name);
  std::size_t dot = whole.rfind('.');
  // Without a dot, or with only a leading one, the whole name is the stem and the number goes at
  // the end. Otherwise the last dot splits it: "notes.tar.gz" becomes "notes.tar (2).gz".
  if (dot == 0 || dot == std::string::npos) dot = whole.size();
  const std::string stem = whole.substr(0, dot);
  const std::string extension = whole.substr(dot);
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    std::string candidate = attempt == 1 ? whole : stem + " (" + std::to_string(attempt) + ")" + extension;
    std::filesystem::path path = folder / candidate;
    // O_EXCL makes the test for an existing name and the creation one step, so two downloads
    // cannot claim the same path.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another number; other errors end the search.
    if (errno != EEXIST) return fail("The download could not be saved in " + folder.string() + ": " + last_os_error());
  }
  return fail("The download could not be saved: too many files named " + whole + " in " + folder.string() + ".");
}

}  // namespace vellumry::platform
