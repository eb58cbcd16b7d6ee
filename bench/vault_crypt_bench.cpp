// The encrypted notebook of 10,000 notes of 2 KB each, with the archive of the same
// notes' files: how long an unlock takes (the key derivation dominates) against a save
// while unlocked (seal, verify, write, read back, verify again, rename). Run it with a folder to measure that disk (default: a
// new folder in the temporary folder).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "keystore/key_store.hpp"
#include "vault/enable_encryption.hpp"
#include "vault/encrypted_notebook.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using Clock = std::chrono::steady_clock;

namespace {

class NullKeyStore final : public keystore::KeyStore {
 public:
  Result<std::string> encrypt(std::string_view text) override { return std::string(text); }
  Result<std::string> decrypt(std::string_view sealed) override { return std::string(sealed); }
};

constexpr int kNotes = 10000;
constexpr std::size_t kBodyBytes = 2048;
constexpr int kRounds = 5;
constexpr const char* kPassword = "benchmark passphrase of some length";

std::string id_of(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", i * 2654435761u, i);
  return text;
}

Json make_document() {
  Json notes = Json::array();
  const std::string filler(kBodyBytes, 'x');
  for (int i = 0; i < kNotes; ++i) {
    std::string body = "# Note " + std::to_string(i) + "\n\n";
    body += filler.substr(0, kBodyBytes - body.size());
    notes.push_back(Json{{"id", id_of(i)},
                         {"editId", "edit-1"},
                         {"title", "Note " + std::to_string(i)},
                         {"folder", "Folder " + std::to_string(i % 20)},
                         {"body", body},
                         {"favorite", false},
                         {"createdAt", 1709629623042LL},
                         {"updatedAt", 1709629623042LL},
                         {"deletedAt", nullptr}});
  }
  return Json{{"notes", std::move(notes)}, {"settings", Json::object({{"theme", "dark"}})}};
}

vault::Vault open(const std::filesystem::path& folder) {
  auto opened = vault::open_vault(folder, std::make_unique<NullKeyStore>());
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    std::exit(1);
  }
  return std::move(*opened);
}

template <typename F>
double seconds(F&& step) {
  const auto start = Clock::now();
  step();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename T>
void check(const std::expected<T, std::string>& outcome, const char* what) {
  if (!outcome) {
    std::fprintf(stderr, "%s failed: %s\n", what, outcome.error().c_str());
    std::exit(1);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const std::filesystem::path folder = base / ("vellumry-crypt-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);

  // A notebook that was plain before: enabling archives its 10,000 note files, which
  // every later write carries along.
  Json document = make_document();
  {
    vault::Vault vault = open(folder);
    check(vault::save_vault(vault, document), "plain save");
    const double enabling = seconds([&] { check(vault::enable_vault_encryption(vault, kPassword, document), "enabling"); });
    std::printf("enabling (archive and cleanup):  %8.3f s\n", enabling);
  }

  std::vector<double> unlocks;
  std::vector<double> saves;
  vault::Vault vault = open(folder);
  for (int round = 0; round < kRounds; ++round) {
    vault::lock_vault(vault);
    unlocks.push_back(seconds([&] { check(vault::unlock_vault(vault, kPassword), "unlock"); }));
    // Each save changes one note, as a keystroke does.
    document["notes"][round]["body"] = "changed " + std::to_string(round);
    document["notes"][round]["editId"] = "edit-" + std::to_string(2 + round);
    saves.push_back(seconds([&] { check(vault::save_vault(vault, document), "save"); }));
  }

  const double unlock = median(unlocks);
  const double save = median(saves);
  std::printf("notebook: %d notes of %zu bytes, encrypted file of %ju bytes in %s\n", kNotes, kBodyBytes,
              static_cast<std::uintmax_t>(std::filesystem::file_size(folder / ".quorvale/notebook.encrypted.json")),
              folder.c_str());
  std::printf("unlock (median of %d):            %8.3f s\n", kRounds, unlock);
  std::printf("save while unlocked (median):     %8.3f s\n", save);
  std::printf("save / unlock:                    %8.3f\n", save / unlock);

  std::filesystem::remove_all(folder);
  return 0;
}
