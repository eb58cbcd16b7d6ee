#pragma once
// The GTK folder picker (GtkFileChooserNative: the desktop portal's dialog where one
// runs, GTK's own otherwise).
namespace vellumry::platform {

// Installs it as the program's folder picker (see platform/folder_picker.hpp).
void install_gtk_folder_picker();

}  // namespace vellumry::platform
