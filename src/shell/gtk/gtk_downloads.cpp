// Downloads the pages offer and folders they ask for. A page's own blob: address becomes a
// download saved where the window's hook says, never a navigation; a file input that
// asks for a directory gets the desktop's folder picker instead of the file chooser.
#include <webkit2/webkit2.h>

#include <cstdio>

#include "shell/download_policy.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace vellumry::shell::gtk {
namespace {

using Destination = std::function<std::optional<std::filesystem::path>(const std::string&)>;

void on_download_failed(WebKitDownload* download, GError*, gpointer) {
  // The reserved file holds nothing useful; an interrupted copy must not pass for the file.
  if (const char* uri = webkit_download_get_destination(download)) {
    if (gchar* path = g_filename_from_uri(uri, nullptr, nullptr)) {
      std::remove(path);
      g_free(path);
    }
  }
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  const auto& destination = *static_cast<Destination*>(data);
  std::optional<std::filesystem::path> path = destination ? destination(suggested ? suggested : "") : std::nullopt;
  gchar* uri = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The hook reserved this very file, empty, so that no other file is ever replaced.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  static_cast<GtkApp*>(data)->start_download(download);
}

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto& win = *static_cast<GtkWin*>(data);
  std::vector<std::string> types;
  if (const gchar* const* mime = webkit_file_chooser_request_get_mime_types(request)) {
    for (; *mime; ++mime) types.emplace_back(*mime);
  }
  if (!win.spec.choose_folder || !asks_for_folder(types)) return FALSE;
  std::optional<std::filesystem::path> folder = win.spec.choose_folder();
  if (!folder) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  const gchar* files[] = {folder->c_str(), nullptr};
  webkit_file_chooser_request_select_files(request, files);
  return TRUE;
}

}  // namespace

void GtkApp::start_download(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWin* owner = nullptr;
  for (auto& [label, win] : windows_) {
    if (win->view.get() == view) owner = win.get();
  }
  if (!uri || !owner || !owner->spec.download_destination || !is_application_blob(context_, uri)) {
    webkit_download_cancel(download);
    return;
  }
  auto* destination = new Destination(owner->spec.download_destination);
  g_signal_connect_data(
      download, "decide-destination", G_CALLBACK(on_decide_destination), destination,
      [](gpointer data, GClosure*) { delete static_cast<Destination*>(data); }, GConnectFlags{});
}

void connect_downloads(WebKitWebContext* context, GtkApp* app) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), app);
}

void connect_file_chooser(GtkWin& win) {
  g_signal_connect(win.view.get(), "run-file-chooser", G_CALLBACK(on_run_file_chooser), &win);
}

}  // namespace vellumry::shell::gtk
