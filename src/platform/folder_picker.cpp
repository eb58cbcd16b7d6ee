/*
 * Keeps the one installed picker in a lock-guarded static.
 */
#include "platform/folder_picker.hpp"

#include <utility>

#include "common/guarded.hpp"

namespace vellumry::platform {
namespace {

Guarded<FolderPicker>& installed() {
  static Guarded<FolderPicker> picker;
  return picker;
}

}  // namespace

void set_folder_picker(FolderPicker picker) { *installed().lock() = std::move(picker); }

// Answers a copy, so the caller runs the picker without holding the lock.
FolderPicker folder_picker() { return *installed().lock(); }

}  // namespace vellumry::platform
