#pragma once
// The files a batch save replaced, kept under their temporary names (file_ops::exchange_in)
// until the save has answered: freeing thousands of files takes a disk that discards freed
// blocks about a second. Removed by remove() or when dropped; one that cannot be removed is a
// stale temporary file of the program's own, which the next load removes.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/file_ops.hpp"

namespace vellumry::vault {

class OldCopies {
 public:
  OldCopies() = default;
  OldCopies(OldCopies&& other) noexcept : files_(std::exchange(other.files_, {})) {}
  OldCopies& operator=(OldCopies&& other) noexcept;
  OldCopies(const OldCopies&) = delete;
  OldCopies& operator=(const OldCopies&) = delete;
  ~OldCopies() { remove(); }

  // `name` in `folder` holds the old file.
  void keep(std::shared_ptr<const file_ops::Handle> folder, std::string name);
  void remove();
  bool empty() const { return files_.empty(); }

 private:
  std::vector<std::pair<std::shared_ptr<const file_ops::Handle>, std::string>> files_;
};

}  // namespace vellumry::vault
