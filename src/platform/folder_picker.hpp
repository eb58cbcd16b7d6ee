#pragma once
// The native folder picker, as the windowed program installs it. It runs on the UI
// thread; callers on other threads post to that thread and wait (see main's
// vault_location_commands), holding no lock meanwhile.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vellumry::platform {

struct FolderPickerRequest {
  std::string title;
  std::string owner_label;  // the window the dialog is modal for
  std::optional<std::filesystem::path> start_folder;
};

// Answers the chosen folder, or nullopt when the user cancelled.
using FolderPicker = std::function<std::optional<std::filesystem::path>(const FolderPickerRequest&)>;

// Installs the picker (tests install a fake one); an empty function removes it.
void set_folder_picker(FolderPicker picker);

// The installed picker; empty when none is installed (no display, unit tests).
FolderPicker folder_picker();

}  // namespace vellumry::platform
