#pragma once
// Replacing a file by its path, all or nothing, through the file-system layer's atomic
// replace: a temporary file beside the target, flushed, renamed over it, then the folder
// flushed so the rename survives a power loss.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "os/atomic_temp_name.hpp"

namespace vellumry {

struct AtomicWriteOptions {
  // Delete the temporary file when a step fails.
  bool remove_temp_on_failure = true;
  // False: the target must not exist yet; an existing one is never replaced.
  bool replace_existing = true;
  // Permission bits of a new target (the umask applies); a replaced regular file keeps
  // its own (a link in the target's place is replaced, not followed).
  unsigned new_file_mode = 0666;
};

// The temporary names are made and recognised beside the replace itself.
using file_ops::atomic_temp_name;
using file_ops::is_atomic_temp_name;

// Writes `bytes` to `target`, creating its missing parent folders first.
Status write_bytes_atomic(const std::filesystem::path& target, std::string_view bytes,
                          const AtomicWriteOptions& options = {});

// Writes the compact JSON text of `value` to `target`.
Status write_file_atomic(const std::filesystem::path& target, const Json& value);

}  // namespace vellumry
