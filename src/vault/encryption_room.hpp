#pragma once
// Whether the drive holding a notebook has room to turn encryption on. The encrypted file is
// written whole beside the readable files it replaces, and every later save writes a new copy
// of it beside the old one before that goes: a notebook whose drive cannot hold that would be
// left half changed, or encrypted and unable to save.
#include <cstdint>
#include <filesystem>

#include "common/result.hpp"

namespace vellumry::vault {

// Room kept beyond the files themselves: the marker, folder entries, block rounding.
inline constexpr std::uint64_t kEncryptionSpareBytes = 1ull << 20;

// What enabling needs free: the encrypted file (`encrypted_bytes`) and, once the readable
// files (`readable_bytes`) are gone, room for one more copy of it.
std::uint64_t encryption_room_needed(std::uint64_t encrypted_bytes, std::uint64_t readable_bytes);

// Refuses with a sentence naming both sizes when the drive of `folder` (or of its nearest
// existing parent) has less free than `needed`. Free space that cannot be read refuses
// nothing: the write itself then tells.
Status check_encryption_room(const std::filesystem::path& folder, std::uint64_t needed);

}  // namespace vellumry::vault
