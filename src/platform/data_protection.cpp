/*
 * Seals bytes under a random key kept in a file, and opens them again. Sealing reads the key or
 * creates it, draws a nonce and joins tag, nonce and ciphertext; opening checks the blob's shape,
 * reads the key and reverses this. Both sides bind the same user id text, so a change to it makes
 * existing blobs unopenable.
 */
#include "platform/data_protection.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "crypto/aes_gcm.hpp"
#include "crypto/random.hpp"
#include "files/atomic_write.hpp"
#include "files/bounded_read.hpp"
#include "os/file_ops.hpp"
#include "os/fs_query.hpp"

namespace vellumry::data_protection {
namespace {

constexpr std::string_view kBlobTag = "QDP1";
constexpr std::size_t kKeyBytes = 32;
constexpr const char* kKeyFileName = "data-protection.key";
constexpr const char* kUnavailable = "The system's data protection key cannot be used.";

std::string associated_data() { return "uid:" + std::to_string(fs_query::current_user_id()); }

Result<crypto::SecretBytes> read_wrapping_key(const std::filesystem::path& path) {
  auto bytes = read_regular_file(path, kKeyBytes, /*follow_link=*/false);
  if (!bytes) {
    // A missing file keeps its own error, while other read failures share one fixed message.
    if (bytes.error().kind() == ErrorKind::not_found) return fail(bytes.error());
    return fail(kUnavailable);
  }
  crypto::SecretBytes key(*bytes);
  std::fill(bytes->begin(), bytes->end(), '\0');
  // A file of fewer than 32 bytes, such as a truncated one, is refused as a key.
  if (key.size() != kKeyBytes) return fail(kUnavailable);
  return key;
}

Result<crypto::SecretBytes> read_or_create_wrapping_key(const std::filesystem::path& path) {
  auto existing = read_wrapping_key(path);
  if (existing) return existing;
  // Only a path that does not exist leads to a new key. A file that is there but unreadable or of
  // the wrong size answers its error, because replacing it would lose every blob sealed under it.
  if (auto info = fs_query::path_info(path, false); info || info.error().code != ENOENT) return existing;

  // The folder is private; the key is created without ever replacing one that another
  // process wrote meanwhile.
  if (auto folder = file_ops::create_folders(path.parent_path(), 0700); !folder) return fail(folder.error().text());
  auto key = crypto::random_bytes(kKeyBytes);
  if (!key) return fail(key.error());
  AtomicWriteOptions options;
  options.replace_existing = false;
  options.new_file_mode = 0600;
  auto written = write_bytes_atomic(path, key->view(), options);
  if (!written) {
    // If the file exists after a failed write, its key is used, so that two processes starting
    // together end up sealing with the same one.
    if (fs_query::path_info(path, false)) return read_wrapping_key(path);
    return fail(written.error());
  }
  return key;
}

}  // namespace

std::filesystem::path wrapping_key_path(const std::optional<std::filesystem::path>& test_dir) {
  if (test_dir) return *test_dir / kKeyFileName;
  std::filesystem::path state_home;
  // Relative values are passed over, so the key's place does not depend on the working directory.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
    state_home = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    state_home = std::filesystem::path(home) / ".local/state";
  } else {
    state_home = std::filesystem::temp_directory_path();
  }
  return state_home / "quorvale-notes" / kKeyFileName;
}

Result<std::string> DataProtection::protect(std::string_view bytes) const {
  auto key = read_or_create_wrapping_key(key_file_);
  if (!key) return fail(key.error());
  // GCM must not repeat a nonce under one key, so each blob draws its own, and sealing the same
  // bytes twice gives different blobs.
  auto nonce = crypto::random_bytes(crypto::kGcmNonceBytes);
  if (!nonce) return fail(nonce.error());
  auto sealed = crypto::aes256_gcm_seal(*key, nonce->view(), bytes, associated_data());
  if (!sealed) return fail(kUnavailable);
  return std::string(kBlobTag) + std::string(nonce->view()) + *sealed;
}

Result<crypto::SecretBytes> DataProtection::unprotect(std::string_view blob) const {
  // The shortest blob is the tag, the nonce and the GCM tag around empty content. Checking this
  // first keeps the substr offsets below within range.
  if (blob.size() < kBlobTag.size() + crypto::kGcmNonceBytes + crypto::kGcmTagBytes ||
      blob.substr(0, kBlobTag.size()) != kBlobTag) {
    return fail(kUnavailable);
  }
  auto key = read_wrapping_key(key_file_);
  if (!key) return fail(key.error());
  const std::string_view nonce = blob.substr(kBlobTag.size(), crypto::kGcmNonceBytes);
  auto opened =
      crypto::aes256_gcm_open(*key, nonce, blob.substr(kBlobTag.size() + crypto::kGcmNonceBytes), associated_data());
  if (!opened) return fail(kUnavailable);
  return std::move(*opened);
}

}  // namespace vellumry::data_protection
