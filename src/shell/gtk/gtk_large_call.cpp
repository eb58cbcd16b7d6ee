// Large calls from the module in each web process (extension/page_calls.c): the arguments
// come as a sealed memory file with the window's call token and the command, are checked and
// routed as a posted call is, and the answer goes back as a sealed memory file. A call refused
// before the program sees it, or whose answer cannot be handed over, is answered without a
// file, and the page sends it another way.
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/extension/page_messages.h"
#include "shell/gtk/gtk_app.hpp"
#include "shell/invoke_message.hpp"
#include "shell/posted_call.hpp"
#include "shell/sealed_memory_file.hpp"

namespace vellumry::shell::gtk {
namespace {

using UserMessagePtr = GObjectPtr<WebKitUserMessage>;

void answer_with(WebKitUserMessage* message, GUnixFDList* files) {
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new_with_fd_list(VELLUMRY_LARGE_ANSWER_MESSAGE, nullptr, files));
}

void decline(WebKitUserMessage* message) { answer_with(message, nullptr); }

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), VELLUMRY_LARGE_CALL_MESSAGE) != 0) return FALSE;
  auto* win = static_cast<GtkWin*>(data);
  win->app->handle_large_call(*win, message);
  return TRUE;
}

// The call's arguments, read from its one file; nullopt when they run past `cap`.
Result<std::optional<std::string>> read_arguments(WebKitUserMessage* message, std::uint64_t cap) {
  GUnixFDList* files = webkit_user_message_get_fd_list(message);
  if (!files || g_unix_fd_list_get_length(files) != 1) return fail("The call brought no arguments.");
  ErrorOut error;
  const int fd = g_unix_fd_list_get(files, 0, error.out());
  if (fd < 0) return fail(std::string("The call could not be read: ") + error.message());
  auto text = read_sealed_memory_file(fd, cap);
  close(fd);
  return text;
}

}  // namespace

void connect_large_calls(GtkWin& win) {
  g_signal_connect(win.view.get(), "user-message-received", G_CALLBACK(on_user_message), &win);
}

void GtkApp::handle_large_call(const GtkWin& win, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) return decline(message);
  const char* token = nullptr;
  const char* command = nullptr;
  g_variant_get(parameters, "(&s&s)", &token, &command);
  // The module serves only the main frame, so the call comes from the window's own page.
  PostedCall call{.method = "POST", .origin = std::nullopt, .token = token, .command = command, .body = {}};
  if (check_posted_call_head(context_, call, win.call_token)) return decline(message);
  auto body = read_arguments(message, win.spec.posted_call_cap);
  if (!body || !*body) return decline(message);
  call.body = std::move(**body);

  auto pending = std::make_shared<UserMessagePtr>(add_ref(message));
  std::weak_ptr<App> weak = weak_from_this();
  Responder responder([weak, pending](bool ok, std::string json) {
    auto app = weak.lock();
    if (!app) return;
    // The file is written where the answer was made, often off the UI thread.
    auto fd = sealed_memory_file(reply_text(ok, std::move(json)));
    auto send = [pending, fd = fd.value_or(-1)]() {
      if (!*pending) {
        if (fd >= 0) close(fd);
        return;
      }
      if (fd < 0) {
        decline(pending->get());
      } else {
        int descriptor = fd;
        GObjectPtr<GUnixFDList> files(g_unix_fd_list_new_from_array(&descriptor, 1));
        answer_with(pending->get(), files.get());
      }
      pending->reset();
    };
    if (app->on_ui_thread()) {
      send();
    } else {
      app->post(std::move(send));
    }
  });
  if (route_posted_call(context_, invoke_, std::move(call), posted_call_window(win), responder)) {
    decline(message);
    pending->reset();  // the untouched responder answers as it goes: the message has its reply
  }
}

}  // namespace vellumry::shell::gtk
