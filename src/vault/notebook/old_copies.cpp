#include "vault/notebook/old_copies.hpp"

namespace vellumry::vault {

OldCopies& OldCopies::operator=(OldCopies&& other) noexcept {
  if (this != &other) {
    remove();
    files_ = std::exchange(other.files_, {});
  }
  return *this;
}

void OldCopies::keep(std::shared_ptr<const file_ops::Handle> folder, std::string name) {
  files_.emplace_back(std::move(folder), std::move(name));
}

void OldCopies::remove() {
  // One at a time: the file system frees them at its own pace, and several at once only
  // contend for its journal.
  for (const auto& [folder, name] : files_) (void)file_ops::unlink_in(*folder, name);
  files_.clear();
}

}  // namespace vellumry::vault
