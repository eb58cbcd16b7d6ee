#include "platform/gtk/folder_picker.hpp"

#include <gtk/gtk.h>

#include "platform/folder_picker.hpp"

namespace vellumry::platform {
namespace {

// The window the picker is modal for: the active one (the caller's window has the focus
// when its page asks), else no parent.
GtkWindow* owner_window() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* owner = nullptr;
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_window_is_active(window)) {
      owner = window;
      break;
    }
  }
  g_list_free(toplevels);
  return owner;
}

// Runs on the UI thread; gtk_native_dialog_run spins a nested loop until the user answers.
std::optional<std::filesystem::path> pick_folder(const FolderPickerRequest& request) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), owner_window(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, TRUE);
  if (request.start_folder) gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
  std::optional<std::filesystem::path> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* folder = gtk_file_chooser_get_filename(chooser)) {
      chosen = std::filesystem::path(folder);
      g_free(folder);
    }
  }
  g_object_unref(dialog);
  return chosen;
}

}  // namespace

void install_gtk_folder_picker() { set_folder_picker(pick_folder); }

}  // namespace vellumry::platform
