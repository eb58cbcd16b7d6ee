#pragma once
// Replacing a file all or nothing: a temporary file beside the target, flushed, then
// renamed over it, then the folder flushed so the rename survives a power loss.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry {

struct AtomicWriteOptions {
  // Delete the temporary file when a step fails.
  bool remove_temp_on_failure = true;
  // False: the target must not exist yet; an existing one is never replaced.
  bool replace_existing = true;
  // Permission bits of a new target (the umask applies); a replaced target keeps its own.
  unsigned new_file_mode = 0666;
};

// The temporary name beside `target`: its full name, ".", a fresh UUID and ".tmp".
Result<std::string> atomic_temp_name(std::string_view target_name);
// Whether `name` is such a temporary name: "<anything>.<uuid>.tmp" (".tmp" in any letter
// case, UUID digits in either case).
bool is_atomic_temp_name(std::string_view name);

// Writes `bytes` to `target`, creating its missing parent folders first.
Status write_bytes_atomic(const std::filesystem::path& target, std::string_view bytes,
                          const AtomicWriteOptions& options = {});

// Writes the compact JSON text of `value` to `target`.
Status write_file_atomic(const std::filesystem::path& target, const Json& value);

}  // namespace vellumry
