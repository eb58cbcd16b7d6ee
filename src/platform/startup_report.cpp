/*
 * Sends a start-up failure to the installed presenter or, without one, to standard error; when a
 * test folder is given, appends it to a file there instead. The presenter sits behind a mutex, so
 * it can be replaced while another thread shows a message.
 */
#include "platform/startup_report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace vellumry::platform {
namespace {

std::mutex presenter_mutex;
MessageBoxPresenter presenter;

}  // namespace

void set_message_box_presenter(MessageBoxPresenter next) {
  std::lock_guard lock(presenter_mutex);
  presenter = std::move(next);
}

void show_message_box(const std::string& caption, const std::string& text) {
  MessageBoxPresenter current;
  {
    std::lock_guard lock(presenter_mutex);
    // Copied so that the call below runs unlocked: a modal box may stay open for long, and a
    // presenter that came back to these functions would block on the held mutex.
    current = presenter;
  }
  if (current) return current(caption, text);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void report_startup_error(const std::string& caption, const std::string& message, const TestFolder& test_folder) {
  if (!test_folder) return show_message_box(caption, message);
  const std::filesystem::path path = *test_folder / "startup-error.txt";
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;  // the report is lost; the caller ends the process all the same
  std::string line = caption + ": " + message + "\n";
  const char* data = line.data();
  std::size_t left = line.size();
  // write may take only a part: after 30 of 50 bytes, the next pass sends the remaining 20.
  while (left > 0) {
    ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  close(fd);
}

}  // namespace vellumry::platform
