#pragma once
// The lock a running copy holds in the notebook folder itself while it has the notebook
// open: an advisory lock on ".quorvale/notebook.lock". A second copy (another login, the
// notebook in a shared folder) is refused before it writes anything. The system drops
// the lock when the process ends, also by kill -9, so nothing stale is ever left.
#include <filesystem>
#include <memory>

#include "common/result.hpp"

namespace vellumry::vault {

inline constexpr const char* kNotebookOpenElsewhere =
    "This notebook is open in another Vellumry (on this computer or another one that shares the folder). Close it "
    "there, then try again. Nothing was changed.";

// One hold on a notebook's lock. Holds within one process share the lock (a process is
// one copy of the program): only other processes are refused.
class NotebookLock {
 public:
  struct Held;
  explicit NotebookLock(std::shared_ptr<Held> held) : held_(std::move(held)) {}

  // Whether this hold is on the lock file now at `folder` (not one since deleted or
  // replaced, as when the folder was removed or moved away).
  bool still_at(const std::filesystem::path& folder) const;

 private:
  std::shared_ptr<Held> held_;
};

// Takes or keeps the lock of the notebook at `folder` in `lock`; refused with
// kNotebookOpenElsewhere (kind invalid) while another process holds it. With `create`
// (a write) the folder and its ".quorvale" are made when missing and any other failure
// is an error; without (a read) a folder where no lock can be made is left unlocked.
// A file system that has no locks at all lets the notebook be used unlocked.
Status hold_notebook_lock(std::unique_ptr<NotebookLock>& lock, const std::filesystem::path& folder, bool create);

}  // namespace vellumry::vault
