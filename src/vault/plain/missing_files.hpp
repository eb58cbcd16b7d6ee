#pragma once
// Whether a plain notebook's folder still holds what the program last wrote or loaded there.
// A folder deleted or moved while the program runs would otherwise be recreated by the next
// save with only the notes that changed since, and every other note would live in the index
// alone.
#include <filesystem>

#include "vault/plain/folder_record.hpp"

namespace vellumry::vault {

// True when the record names note files and the folder, its index or a folder holding
// notes of the last saved or loaded notebook is gone. Cheap enough for every save: one look per distinct note folder,
// not per note. A failure other than "not found" counts as present; the save then reports it.
bool notebook_files_missing(const std::filesystem::path& folder, const FolderRecord& record);

}  // namespace vellumry::vault
