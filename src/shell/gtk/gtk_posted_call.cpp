// A window's call token and the window as a large call (gtk_large_call.cpp) names it. Calls
// are not taken as requests on the application scheme: see gtk_scheme.cpp.
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <cerrno>

#include "shell/gtk/gtk_app.hpp"
#include "shell/posted_call.hpp"

namespace vellumry::shell::gtk {
namespace {

constexpr std::size_t kTokenBytes = 32;

}  // namespace

std::string new_call_token() {
  unsigned char bytes[kTokenBytes];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  return token;
}

std::string call_token_script(const std::string& token) {
  // Hex digits only: written into the script as they stand. The core script takes the
  // property away before any script of the page runs.
  return "Object.defineProperty(window, '__VELLUMRY_CALL_TOKEN__', { value: '" + token +
         "', configurable: true, enumerable: false, writable: false });";
}

PostedCallWindow GtkApp::posted_call_window(const GtkWin& win) {
  PostedCallWindow window{
      CallingWindow{win.label, win.view_id, shared_from_this()}, {}, win.call_token, win.spec.posted_call_cap};
  std::lock_guard lock(info_mutex_);
  if (auto it = info_.find(win.label); it != info_.end()) window.page_url = it->second.url;
  return window;
}

}  // namespace vellumry::shell::gtk
