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

#include "notebook_fixture.hpp"
#include "vault/enable_encryption.hpp"
#include "vault/encrypted_notebook.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::bench;

namespace {

constexpr int kRounds = 5;
constexpr const char* kPassword = "benchmark passphrase of some length";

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
  Json document = make_document(1);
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
