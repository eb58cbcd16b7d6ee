/*
 * Works out by plain arithmetic how much free space encrypting a notebook takes, and separately
 * compares such a figure with what the folder's drive reports.
 */
#include "vault/encryption_room.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/megabytes.hpp"
#include "os/fs_space.hpp"

namespace vellumry::vault {

std::uint64_t encryption_room_needed(std::uint64_t encrypted_bytes, std::uint64_t readable_bytes) {
  // Deleting the readable files gives their space back, so only the shortfall counts: 30 MiB
  // encrypted over 10 readable needs 30 + 20 + 1 = 51. The comparison keeps the unsigned
  // subtraction from wrapping when the readable files are larger.
  const std::uint64_t next_copy = encrypted_bytes > readable_bytes ? encrypted_bytes - readable_bytes : 0;
  return encrypted_bytes + next_copy + kEncryptionSpareBytes;
}

Status check_encryption_room(const std::filesystem::path& folder, std::uint64_t needed) {
  // A notebook never saved may not have its folder yet: its drive is that of the nearest parent.
  std::filesystem::path at = folder;
  auto free = fs_space::available_bytes(at);
  // Only a missing path climbs; another error ends the search. A root is its own parent, so
  // without the has_relative_path test a missing root would loop forever.
  while (!free && free.error().code == ENOENT && at.has_relative_path()) {
    at = at.parent_path();
    free = fs_space::available_bytes(at);
  }
  if (!free || *free >= needed) return {};
  return fail("There is not enough free space to encrypt this notebook: it needs " + megabytes_text(needed, true) +
              " free, and the drive has " + megabytes_text(*free, false) +
              ". Free some space and try again; your notebook stays as it was.");
}

}  // namespace vellumry::vault
