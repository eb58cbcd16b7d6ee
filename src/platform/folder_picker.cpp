#include "platform/folder_picker.hpp"

#include <mutex>

namespace vellumry::platform {
namespace {

std::mutex& picker_mutex() {
  static std::mutex mutex;
  return mutex;
}

FolderPicker& installed() {
  static FolderPicker picker;
  return picker;
}

}  // namespace

void set_folder_picker(FolderPicker picker) {
  std::lock_guard lock(picker_mutex());
  installed() = std::move(picker);
}

FolderPicker folder_picker() {
  std::lock_guard lock(picker_mutex());
  return installed();
}

}  // namespace vellumry::platform
