// Downloads the pages offer and folders they ask for. A page's own blob: address becomes a
// download saved where the window's hook says, never a navigation; a file input that
// asks for a directory gets the desktop's folder picker instead of the file chooser.
#include <webkit2/webkit2.h>

#include <cstdio>

#include "shell/download_policy.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace vellumry::shell::gtk {
namespace {

// What one download needs from its window, and whether its end was already told.
struct DownloadRecord {
  std::function<Result<std::filesystem::path>(const std::string&)> destination;
  std::function<void(const DownloadOutcome&)> done;
  std::string suggested;
  std::filesystem::path path;
  bool reported = false;
};

void report(DownloadRecord& record, std::string error) {
  if (record.reported) return;
  record.reported = true;
  if (record.done) record.done({.suggested_name = record.suggested, .path = record.path, .error = std::move(error)});
}

void on_download_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& record = *static_cast<DownloadRecord*>(data);
  // The reserved file holds nothing useful; an interrupted copy must not pass for the file.
  if (!record.path.empty()) std::remove(record.path.c_str());
  std::string reason = error && error->message && *error->message ? error->message : "The download was interrupted.";
  if (!reason.ends_with('.')) reason += '.';
  report(record, std::move(reason));
}

// Also emitted after "failed": the record then says the end was already told.
void on_download_finished(WebKitDownload*, gpointer data) { report(*static_cast<DownloadRecord*>(data), ""); }

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& record = *static_cast<DownloadRecord*>(data);
  record.suggested = suggested ? suggested : "";
  Result<std::filesystem::path> path = record.destination(record.suggested);
  gchar* uri = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
  if (!uri) {
    report(record, path ? "The download folder's path cannot be used: " + path->string() : path.error());
    if (path) std::remove(path->c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  record.path = *path;
  // The hook reserved this very file, empty, so that no other file is ever replaced.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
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
  auto* record =
      new DownloadRecord{.destination = owner->spec.download_destination, .done = owner->spec.on_download_done};
  // The download object owns the record; every handler below is disconnected with it.
  g_object_set_data_full(G_OBJECT(download), "vellumry-download", record,
                         [](gpointer data) { delete static_cast<DownloadRecord*>(data); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), record);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), record);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), record);
}

void connect_downloads(WebKitWebContext* context, GtkApp* app) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), app);
}

void connect_file_chooser(GtkWin& win) {
  g_signal_connect(win.view.get(), "run-file-chooser", G_CALLBACK(on_run_file_chooser), &win);
}

}  // namespace vellumry::shell::gtk
