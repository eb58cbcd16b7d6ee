#pragma once
// The encrypted notebook file ".quorvale/notebook.encrypted.json": one vault envelope
// whose plaintext is the sealed notebook {"vault", "archive"}. Every write is sealed
// afresh, verified in memory, written to a private temporary file beside the target,
// read back and verified again, and only then renamed over the previous file.
#include <cstdint>
#include <filesystem>

#include "common/json.hpp"
#include "common/result.hpp"
#include "vault/envelope/envelope.hpp"

namespace vellumry::vault {

inline constexpr const char* kEncryptedFileName = "notebook.encrypted.json";

// Far above any envelope the reader accepts (its ciphertext is bounded); a larger file
// is refused instead of being read into memory.
inline constexpr std::uint64_t kEncryptedFileCap = 512ull << 20;

std::filesystem::path encrypted_notebook_path(const std::filesystem::path& folder);

// The parsed content of the file (not checked further here).
Result<Json> read_encrypted_notebook(const std::filesystem::path& folder);

// The file's text, as stored (refused unless a regular file within the cap).
Result<std::string> read_encrypted_text(const std::filesystem::path& folder);

// The sealed notebook in the file, opened with the unlocked notebook's key.
Result<SealedNotebook> read_sealed_notebook(const std::filesystem::path& folder, const VaultKey& key);

// The bytes write_encrypted_notebook would write for `sealed` under `key`.
Result<std::uint64_t> encrypted_notebook_size(const SealedNotebook& sealed, const VaultKey& key);

// Seals `sealed` under `key` as it writes it, and verifies it by opening what is read
// back; the previous file stays in place on every failure before the rename.
Status write_encrypted_notebook(const std::filesystem::path& folder, const SealedNotebook& sealed, const VaultKey& key);

// Tests: while alive, the read-back of a write answers the OS error `error`, or with
// `error` 0, the written bytes with one of them changed.
class ReadBackFault {
 public:
  explicit ReadBackFault(int error);
  ~ReadBackFault();
  ReadBackFault(const ReadBackFault&) = delete;
  ReadBackFault& operator=(const ReadBackFault&) = delete;
};

}  // namespace vellumry::vault
