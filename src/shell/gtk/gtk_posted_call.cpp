// Posted calls on the application scheme (shell/posted_call.hpp): the request's web view
// names the calling window, its headers the command and the token, its body the
// arguments; the answer finishes the request on the UI thread.
#include <gio/gio.h>
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <cerrno>

#include "shell/gtk/gtk_app.hpp"
#include "shell/invoke_message.hpp"
#include "shell/posted_call.hpp"

namespace vellumry::shell::gtk {
namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr gsize kReadPiece = 1 << 20;

std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!value) return std::nullopt;
  return std::string(value);
}

// The body, read whole unless it runs past `cap`: then nullopt, and no more is read.
Result<std::optional<std::string>> read_body(GInputStream* stream, std::uint64_t cap) {
  std::string body;
  if (!stream) return std::optional<std::string>(std::move(body));
  for (;;) {
    const std::size_t at = body.size();
    body.resize(at + kReadPiece);
    ErrorOut error;
    const gssize read = g_input_stream_read(stream, body.data() + at, kReadPiece, nullptr, error.out());
    if (read < 0) return fail(std::string("The call could not be read: ") + error.message());
    body.resize(at + static_cast<std::size_t>(read));
    if (body.size() > cap) return std::optional<std::string>();
    if (read == 0) return std::optional<std::string>(std::move(body));
  }
}

void refuse(WebKitURISchemeRequest* request, const PostedCallRefusal& refusal) {
  finish_scheme_request(request, refusal.status, "text/plain; charset=utf-8", refusal.text);
}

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

GtkWin* GtkApp::find_view(const WebKitWebView* view) {
  for (auto& [label, win] : windows_) {
    if (win->view.get() == view) return win.get();
  }
  return nullptr;
}

PostedCallWindow GtkApp::posted_call_window(const GtkWin& win) {
  PostedCallWindow window{
      CallingWindow{win.label, win.view_id, shared_from_this()}, {}, win.call_token, win.spec.posted_call_cap};
  std::lock_guard lock(info_mutex_);
  if (auto it = info_.find(win.label); it != info_.end()) window.page_url = it->second.url;
  return window;
}

void GtkApp::handle_posted_call(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  PostedCall call{.method = method ? method : "",
                  .origin = header(headers, "Origin"),
                  .token = header(headers, kCallTokenHeader),
                  .command = header(headers, kCallCommandHeader),
                  .body = {}};
  GtkWin* win = find_view(webkit_uri_scheme_request_get_web_view(request));
  if (!win) return refuse(request, {403, "The call comes from no window of the application."});
  // Everything that needs no body is checked before the body is read.
  if (auto refusal = check_posted_call_head(context_, call, win->call_token)) return refuse(request, *refusal);

  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  const std::uint64_t cap = win->spec.posted_call_cap;
  auto body = read_body(stream.get(), cap);
  if (!body) return refuse(request, {400, body.error()});
  if (!*body) return refuse(request, *check_posted_call_size(cap + 1, cap));
  call.body = std::move(**body);

  auto pending = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(add_ref(request));
  std::weak_ptr<App> weak = weak_from_this();
  Responder responder([weak, pending](bool ok, std::string json) {
    auto app = weak.lock();
    if (!app) return;
    auto finish = [pending, ok, json = std::move(json)]() mutable {
      if (!*pending) return;
      finish_scheme_request(pending->get(), 200, "application/json", reply_text(ok, std::move(json)));
      pending->reset();
    };
    if (app->on_ui_thread()) {
      finish();
    } else {
      app->post(std::move(finish));
    }
  });
  if (auto refusal = route_posted_call(context_, invoke_, std::move(call), posted_call_window(*win), responder)) {
    refuse(request, *refusal);
    pending->reset();
  }
}

}  // namespace vellumry::shell::gtk
