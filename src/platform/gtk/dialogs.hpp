#pragma once
// Native dialogs shown before or outside the windows of the shell.
#include <optional>
#include <string>
#include <vector>

namespace vellumry::platform {

// Routes start-up reports to a GTK error box (standard error when no display).
void install_gtk_message_box();

// A warning box with buttons labelled by the program; answers the chosen index, or
// nullopt when the dialog was closed. Without a display it answers nullopt.
std::optional<std::size_t> ask_with_buttons(const std::string& caption, const std::string& text,
                                            const std::vector<std::string>& buttons);

}  // namespace vellumry::platform
