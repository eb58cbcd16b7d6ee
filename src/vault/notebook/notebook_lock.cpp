#include "vault/notebook/notebook_lock.hpp"

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "files/notebook_lock_name.hpp"
#include "os/file_ops.hpp"
#include "vault/notebook/notebook_paths.hpp"

namespace vellumry::vault {

namespace ops = file_ops;

struct NotebookLock::Held {
  ops::Handle file;
  std::pair<std::uint64_t, std::uint64_t> identity;  // device, inode
  ~Held();
};

namespace {

const std::string kQuorvale(kNotebookLockFolder);
const std::string kLockName(kNotebookLockName);

// The holds of this process by lock file: a second record on the same folder (a move's
// new record, a test's second reader) shares the first one's lock.
struct Registry {
  std::mutex mutex;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<NotebookLock::Held>> held;
};

Registry& registry() {
  static auto* shared = new Registry();  // lives until the process ends
  return *shared;
}

// File systems that offer no advisory locks at all.
bool locks_unsupported(int code) { return code == ENOLCK || code == EOPNOTSUPP || code == ENOSYS; }

std::string lock_failure(const ops::OsError& error) {
  // ".quorvale" is a link that leads out of the folder: nothing is made through it.
  if (error.code == EXDEV) return kInvalidNotebookPath;
  return "The notebook could not be reserved for this Vellumry (\".quorvale/notebook.lock\"): " + error.text();
}

std::optional<ops::FileInfo> lock_file_info(const std::filesystem::path& folder) {
  auto root = ops::open_folder(folder);
  if (!root) return std::nullopt;
  auto quorvale = ops::open_folder_beneath(*root, kQuorvale);
  if (!quorvale) return std::nullopt;
  auto info = ops::info_in(*quorvale, kLockName, false);
  if (!info) return std::nullopt;
  return *info;
}

}  // namespace

NotebookLock::Held::~Held() {
  // Let go before the record goes: a new hold of this process must then find it free.
  (void)file.close();
  std::lock_guard hold(registry().mutex);
  auto found = registry().held.find(identity);
  if (found != registry().held.end() && found->second.expired()) registry().held.erase(found);
}

bool NotebookLock::still_at(const std::filesystem::path& folder) const {
  auto info = lock_file_info(folder);
  return info && info->device == held_->identity.first && info->inode == held_->identity.second;
}

Status hold_notebook_lock(std::unique_ptr<NotebookLock>& lock, const std::filesystem::path& folder, bool create) {
  if (lock && lock->still_at(folder)) return {};
  lock.reset();
  // A load only reads: where no lock can be made (a folder this login may only read, a
  // damaged ".quorvale") it reads unlocked and reports what it finds. A save must hold it.
  auto unlocked = [create](const ops::OsError& error) -> Status {
    if (!create) return {};
    return fail(lock_failure(error));
  };
  auto root = create ? ops::create_folders(folder) : ops::open_folder(folder);
  if (!root) return unlocked(root.error());
  auto quorvale = ops::create_folders_beneath(*root, kQuorvale);
  if (!quorvale) return unlocked(quorvale.error());
  if (auto made = ops::create_new_file(*quorvale, kLockName, 0666); !made && made.error().code != EEXIST) {
    return unlocked(made.error());
  }
  auto opened = ops::open_for_reading_beneath(*quorvale, kLockName);
  if (!opened) return unlocked(opened.error());
  if (opened->info.kind != ops::FileKind::regular) return unlocked(ops::OsError{EISDIR});
  const std::pair identity{opened->info.device, opened->info.inode};

  std::lock_guard hold(registry().mutex);
  if (auto shared = registry().held[identity].lock()) {
    lock = std::make_unique<NotebookLock>(std::move(shared));
    return {};
  }
  auto taken = ops::try_lock_exclusive(opened->handle);
  if (!taken) {
    if (locks_unsupported(taken.error().code)) return {};
    return unlocked(taken.error());
  }
  if (!*taken) {
    registry().held.erase(identity);
    return fail(ErrorKind::invalid, kNotebookOpenElsewhere);
  }
  auto held = std::make_shared<NotebookLock::Held>();
  held->file = std::move(opened->handle);
  held->identity = identity;
  registry().held[identity] = held;
  lock = std::make_unique<NotebookLock>(std::move(held));
  return {};
}

}  // namespace vellumry::vault
