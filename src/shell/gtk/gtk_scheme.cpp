// The application scheme server: answers scheme://<entry host>/<path> from the embedded
// asset table, and anything else with "Not found.". No request's body is ever read here:
// the engine's body call (webkit_uri_scheme_request_get_http_body) resolves a Blob, a File or
// a FormData holding one through a blob registry that only the web and network processes
// keep, and in this process it dereferences a null pointer (WebKitGTK 2.50). Nothing tells
// such a body apart from bytes before that call, so calls come only as messages and through
// the web process module, and the address they were once posted to gets a refusal.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "assets/asset_table.hpp"
#include "common/url.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/posted_call.hpp"

namespace vellumry::shell::gtk {

// The body is handed to GLib without a copy; the bytes free the string with themselves.
GBytesPtr bytes_of(std::string body) {
  auto* owner = new std::string(std::move(body));
  return GBytesPtr(g_bytes_new_with_free_func(
      owner->data(), owner->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owner));
}

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const char* mime_type, std::string body) {
  GBytesPtr bytes = bytes_of(std::move(body));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), mime_type);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void GtkApp::handle_scheme_request(WebKitURISchemeRequest* request) {
  auto url = parse_url(webkit_uri_scheme_request_get_uri(request));
  if (url && url->host == context_.entry_host && url->path == kPostedCallPath) {
    return finish_scheme_request(request, 410, "text/plain; charset=utf-8",
                                 "Calls are not taken at this address: send them through the bridge.");
  }
  const assets::EmbeddedAsset* asset = nullptr;
  Result<std::string> body = fail("Not found.");
  if (url && url->host == context_.entry_host && context_.assets) {
    std::string key = url->path.empty() || url->path == "/" ? "/index.html" : url->path;
    asset = context_.assets->find(key);
    if (asset) body = context_.assets->read(key);
  }
  if (!asset || !body) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found."));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  finish_scheme_request(request, 200, std::string(asset->mime_type).c_str(), std::move(*body));
}

}  // namespace vellumry::shell::gtk
