#pragma once
// Choosing a new notebook folder and moving the notebook there: a copy into a staging
// folder beside the target, verified file by file, switched into place by a rename that
// never replaces anything, then recorded in notebook-location.json. The old folder is
// only read.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "common/result.hpp"
#include "location/notebook_inventory.hpp"

namespace vellumry::location {

inline constexpr const char* kDefaultNotebookName = "Zorth Notes";

// The folder the notebook would move to for a picked folder: the folder itself when it
// is empty or missing, else its sub-folder "Zorth Notes"; or the sentence that refuses it.
Result<std::filesystem::path> choose_notebook_folder(const std::filesystem::path& current,
                                                     const std::filesystem::path& picked);

struct MovedNotebook {
  std::filesystem::path root;
  std::size_t files = 0;
};

// Copies `source` to `target` and records `target` in `location_file`. `before_switch`
// runs once the copy is in place and before the location is written; its failure ends
// the move with the location file untouched (the copy stays in the target).
Result<MovedNotebook> move_notebook(const std::filesystem::path& source, const std::filesystem::path& target,
                                    const std::filesystem::path& location_file,
                                    const std::function<Status()>& before_switch = {});

// Fills `staging` from `source` as `inventory` lists it, verifies it, checks that the
// source did not change and renames `staging` to `target` (both in one folder).
Status copy_notebook_verified(const NotebookInventory& inventory, const std::filesystem::path& staging,
                              const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace vellumry::location
