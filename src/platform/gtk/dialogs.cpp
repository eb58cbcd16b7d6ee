/*
 * Shows modal GTK message boxes that block until answered, and writes the text to standard error
 * when no display can be opened. Each box tries to initialise GTK itself, so it also works before
 * the main windows exist.
 */
#include "platform/gtk/dialogs.hpp"

#include <gtk/gtk.h>

#include <cstdio>

#include "platform/startup_report.hpp"

namespace vellumry::platform {
namespace {

// Unlike gtk_init, gtk_init_check answers false instead of ending the program when there is no
// display.
bool display_ready() { return gtk_init_check(nullptr, nullptr); }

void gtk_error_box(const std::string& caption, const std::string& text) {
  if (!display_ready()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return;
  }
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  // Handling the pending events lets the box leave the screen before the caller goes on, as no
  // main loop may be running yet.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

void install_gtk_message_box() { set_message_box_presenter(gtk_error_box); }

std::optional<std::size_t> ask_with_buttons(const std::string& caption, const std::string& text,
                                            const std::vector<std::string>& buttons) {
  if (!display_ready()) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return std::nullopt;
  }
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // The button's index is its response id. GTK's own responses are negative, so closing the
    // window cannot be mistaken for a button.
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<gint>(i));
  }
  gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  if (answer < 0 || static_cast<std::size_t>(answer) >= buttons.size()) return std::nullopt;
  return static_cast<std::size_t>(answer);
}

}  // namespace vellumry::platform
