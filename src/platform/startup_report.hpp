#pragma once
// How a start-up failure reaches the user: a modal box, or in test mode one report
// appended to "startup-error.txt" in the test folder.
#include <functional>
#include <string>

#include "platform/test_folder.hpp"

namespace vellumry::platform {

using MessageBoxPresenter = std::function<void(const std::string& caption, const std::string& text)>;

// The windowed program installs its dialog; without one the text goes to standard error.
void set_message_box_presenter(MessageBoxPresenter presenter);
void show_message_box(const std::string& caption, const std::string& text);

void report_startup_error(const std::string& caption, const std::string& message, const TestFolder& test_folder);

}  // namespace vellumry::platform
