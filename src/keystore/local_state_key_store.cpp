#include "keystore/local_state_key_store.hpp"

#include "common/json.hpp"
#include "common/utf8_text.hpp"
#include "crypto/aes_gcm.hpp"
#include "crypto/base64.hpp"
#include "crypto/random.hpp"
#include "crypto/uuid.hpp"
#include "files/atomic_write.hpp"
#include "files/bounded_read.hpp"
#include "os/file_ops.hpp"

namespace vellumry::keystore {
namespace {

constexpr std::string_view kKeyPrefix = "DPAPI";
constexpr std::string_view kSealMarker = "v10";
constexpr std::size_t kKeyBytes = 32;
// "Local State" holds one short member; anything far larger is not ours.
constexpr std::uint64_t kLocalStateCap = 1 << 20;

std::unexpected<Error> unavailable() { return fail(kKeyStoreUnavailable); }

Result<crypto::SecretBytes> key_from_document(std::string_view text,
                                              const data_protection::DataProtection& protection) {
  auto document = parse_json(text);
  if (!document) return unavailable();
  const Json* os_crypt = member(*document, "os_crypt");
  auto encoded = os_crypt ? string_member(*os_crypt, "encrypted_key") : std::nullopt;
  if (!encoded) return unavailable();
  auto decoded = crypto::base64_decode(*encoded);
  if (!decoded || decoded->size() < kKeyPrefix.size() || decoded->substr(0, kKeyPrefix.size()) != kKeyPrefix) {
    return unavailable();
  }
  auto key = protection.unprotect(std::string_view(*decoded).substr(kKeyPrefix.size()));
  if (!key || key->size() != kKeyBytes) return unavailable();
  return std::move(*key);
}

// Renames a key file that gives no key to "Local State.damaged-<uuid>" beside it: kept
// for whoever can still use it, out of the way of a new key.
Status set_aside(const std::filesystem::path& local_state) {
  auto folder = file_ops::open_folder(local_state.parent_path());
  if (!folder) return fail(folder.error().text());
  auto uuid = crypto::new_uuid_v4();
  if (!uuid) return fail(uuid.error());
  const std::string name = local_state.filename().string();
  if (auto renamed = file_ops::rename_in(*folder, name, name + ".damaged-" + *uuid, /*replace=*/false); !renamed) {
    return fail(renamed.error().text());
  }
  return {};
}

}  // namespace

Result<crypto::SecretBytes> load_or_create_key(const std::filesystem::path& local_state,
                                               const data_protection::DataProtection& protection, bool create) {
  auto text = read_regular_file(local_state, kLocalStateCap, /*follow_link=*/true);
  bool damaged = false;
  if (text) {
    auto key = key_from_document(*text, protection);
    if (key || !create) return key;
    damaged = true;
  } else if (text.error().kind() != ErrorKind::not_found) {
    if (!create) return unavailable();
    damaged = true;
  } else if (!create) {
    return unavailable();
  }

  auto key = crypto::random_bytes(kKeyBytes);
  if (!key) return fail(key.error());
  auto blob = protection.protect(key->view());
  if (!blob) return unavailable();
  // Sealing must go on: a key file that gives no key (damaged, not ours, or sealed for a
  // protection key that is gone) is set aside only now that a new key can take its place.
  if (damaged) {
    if (auto aside = set_aside(local_state); !aside) return unavailable();
  }
  Json document = Json::object();
  document["os_crypt"] = Json::object({{"encrypted_key", crypto::base64_encode(std::string(kKeyPrefix) + *blob)}});

  // Written whole beside the target and moved into place only if no "Local State"
  // exists by then: a key file is never replaced, and never left half written.
  AtomicWriteOptions options;
  options.replace_existing = false;
  options.new_file_mode = 0600;
  auto written = write_bytes_atomic(local_state, compact_json(document), options);
  if (!written) {
    auto raced = read_regular_file(local_state, kLocalStateCap, true);
    if (raced) return key_from_document(*raced, protection);
    return fail(written.error());
  }
  return key;
}

Result<std::string> LocalStateKeyStore::encrypt(std::string_view text) {
  auto key = load_or_create_key(local_state_, protection_, /*create=*/true);
  if (!key) return fail(key.error());
  auto nonce = crypto::random_bytes(crypto::kGcmNonceBytes);
  if (!nonce) return fail(nonce.error());
  auto sealed = crypto::aes256_gcm_seal(*key, nonce->view(), text);
  if (!sealed) return unavailable();
  return crypto::base64_encode(std::string(kSealMarker) + std::string(nonce->view()) + *sealed);
}

Result<std::string> LocalStateKeyStore::decrypt(std::string_view sealed) {
  auto bytes = crypto::base64_decode(sealed);
  constexpr std::size_t kMinimum = 3 + crypto::kGcmNonceBytes + crypto::kGcmTagBytes;
  if (!bytes || bytes->size() < kMinimum || bytes->substr(0, kSealMarker.size()) != kSealMarker) return unavailable();
  auto key = load_or_create_key(local_state_, protection_, /*create=*/false);
  if (!key) return fail(key.error());
  const std::string_view all(*bytes);
  auto opened =
      crypto::aes256_gcm_open(*key, all.substr(3, crypto::kGcmNonceBytes), all.substr(3 + crypto::kGcmNonceBytes));
  if (!opened || !is_valid_utf8(opened->view())) return unavailable();
  return std::string(opened->view());
}

}  // namespace vellumry::keystore
