// The encrypted notebook of 10,000 notes of 2 KB each, with the archive of the same
// notes' files: enabling encryption, an unlock and a save while unlocked, each beside
// its floor measured on the same bytes in this process. Run it with a folder to measure
// that disk (default: a new folder in the temporary folder).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "crypto/aes_gcm.hpp"
#include "crypto/random.hpp"
#include "notebook_fixture.hpp"
#include "vault/enable_encryption.hpp"
#include "vault/encrypted/encrypted_engine.hpp"
#include "vault/encrypted/encrypted_file.hpp"
#include "vault/envelope/envelope.hpp"
#include "vault/envelope/envelope_keys.hpp"
#include "vault/envelope/envelope_plaintext.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::bench;

namespace {

constexpr int kRounds = 5;
constexpr const char* kPassword = "benchmark passphrase of some length";

template <typename T>
T checked(Result<T> outcome, const char* what) {
  if (!outcome) die(std::string(what) + " failed: " + outcome.error());
  if constexpr (!std::is_void_v<T>) return std::move(*outcome);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double derive_key_seconds(std::string_view salt) {
  return seconds([&] { (void)checked(vault::derive_vault_key(kPassword, salt), "key derivation"); });
}

// One AES-256-GCM pass sealing `plain` under `key`.
double seal_seconds(const crypto::SecretBytes& key, std::string_view plain) {
  const auto nonce = checked(crypto::random_bytes(crypto::kGcmNonceBytes), "nonce");
  return seconds([&] {
    if (!crypto::aes256_gcm_seal(key, nonce.view(), plain)) die("seal failed");
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const std::filesystem::path folder = base / ("vellumry-crypt-bench-" + std::to_string(::getpid()));
  const std::filesystem::path stored = folder / ".quorvale" / vault::kEncryptedFileName;
  const std::filesystem::path floor_file = folder / ".quorvale" / "floor-encrypted.json";
  std::filesystem::remove_all(folder);

  // A notebook that was plain before: enabling archives its 10,000 note files, which
  // every later write carries along.
  Json document = make_document(1);
  std::size_t json_bytes = 0;  // of the sealed notebook: the document and the archive
  double enabling = 0, enabling_floor = 0, enabling_peak = 0;
  {
    vault::Vault vault = open(folder);
    checked(vault::save_vault(vault, compact_json(document)), "plain save");
    // Reads of the same files, one key derivation, one encryption of the same plaintext
    // and the writes enabling makes: the same file written atomically twice, once before
    // the marker and once before any plain file is deleted. The reads come first, as
    // enabling deletes the files it archived.
    enabling_floor += seconds([&] { (void)read_all_raw(files_under(folder)); });
    reset_peak_rss();
    settle(folder);
    enabling = seconds([&] { (void)checked(vault::enable_vault_encryption(vault, kPassword, document), "enabling"); });
    enabling_peak = peak_rss_mb();
    const vault::EncryptedEngine& unlocked = *vault.engine->encrypted();
    const vault::SealedNotebook sealed = checked(unlocked.open_sealed(folder), "open");
    json_bytes = sealed.text().size();
    enabling_floor += derive_key_seconds(std::string(vault::kSaltBytes, 's'));
    enabling_floor += seal_seconds(unlocked.key()->key, sealed.text());
    const std::string bytes = read_raw(stored);
    for (int write = 0; write < 2; ++write) {
      settle(folder);
      enabling_floor += seconds([&] { atomic_replace_raw(floor_file, bytes); });
    }
  }

  std::vector<double> unlocks, unlock_floors, loads, load_floors, saves, save_floors;
  double unlock_peak = 0, save_peak = 0;
  vault::Vault vault = open(folder);
  for (int round = 0; round < kRounds; ++round) {
    vault::lock_vault(vault);
    // Memory handed back to the system costs page faults when taken again, so only the
    // first round, which sets the peak, starts from a trimmed heap.
    if (round == 0) reset_peak_rss();
    unlocks.push_back(seconds([&] { (void)checked(vault::unlock_vault(vault, kPassword), "unlock"); }));
    if (round == 0) unlock_peak = peak_rss_mb();
    {
      // The key derivation and one AES-GCM pass opening the same ciphertext.
      const auto envelope = checked(vault::read_encrypted_notebook(folder), "read");
      const auto parsed = checked(vault::parse_vault_envelope(envelope), "parse");
      const std::string aad = vault::envelope_aad(parsed.id, parsed.salt);
      const double open = seconds([&] {
        if (!crypto::aes256_gcm_open(vault.engine->encrypted()->key()->key, parsed.iv, parsed.ciphertext, aad))
          die("open failed");
      });
      unlock_floors.push_back(derive_key_seconds(parsed.salt_bytes) + open);
      load_floors.push_back(open);
    }
    // The page's load once unlocked: the file is opened again with the held key.
    loads.push_back(seconds([&] { (void)checked(vault::load_vault(vault), "load"); }));

    // Each save changes one note, as a keystroke does.
    document["notes"][round]["body"] = "changed " + std::to_string(round);
    document["notes"][round]["editId"] = "edit-" + std::to_string(2 + round);
    if (round == 0) reset_peak_rss();
    settle(folder);
    const std::string sent = compact_json(document);
    saves.push_back(seconds([&] { checked(vault::save_vault(vault, sent), "save"); }));
    if (round == 0) save_peak = peak_rss_mb();
    {
      // Serialising the same sealed notebook, one encryption of it, one atomic write of
      // a file of the same bytes.
      double floor = 0;
      crypto::SecretBytes plain;
      const vault::EncryptedEngine& unlocked = *vault.engine->encrypted();
      const Json sealed = parse_json(checked(unlocked.open_sealed(folder), "open").text()).value_or(Json());
      floor += seconds([&] {
        plain = crypto::SecretBytes::unset(vault::compact_json_size(sealed));
        vault::write_compact_json(sealed, plain.data(), plain.size());
      });
      floor += seal_seconds(unlocked.key()->key, plain.view());
      const std::string bytes = read_raw(stored);
      settle(folder);
      floor += seconds([&] { atomic_replace_raw(floor_file, bytes); });
      save_floors.push_back(floor);
    }
  }

  std::printf("notebook: %d notes of %zu bytes, encrypted file of %ju bytes in %s; sealed JSON %zu bytes\n", kNotes,
              kBodyBytes, static_cast<std::uintmax_t>(std::filesystem::file_size(stored)), folder.c_str(), json_bytes);
  report_row("enabling (archive and cleanup)", enabling, enabling_floor, "reads, key, one seal, two writes");
  report_row("unlock (median)", median(unlocks), median(unlock_floors), "key + one AES-GCM pass");
  report_row("load while unlocked (median)", median(loads), median(load_floors), "one AES-GCM pass");
  report_row("save while unlocked (median)", median(saves), median(save_floors), "serialise, seal, write");
  report_memory("enabling", enabling_peak, json_bytes);
  report_memory("unlock", unlock_peak, json_bytes);
  report_memory("save while unlocked", save_peak, json_bytes);

  std::filesystem::remove_all(folder);
  return 0;
}
