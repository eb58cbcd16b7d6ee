// Loading and saving a plain notebook of 10,000 notes of 2 KB each: a full save (every
// note written), a load, and a save in which one note changed. Run it with a folder to
// measure that disk (default: a new folder in the temporary folder).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "notebook_fixture.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::bench;

namespace {


void check(const Status& status) {
  if (!status) {
    std::fprintf(stderr, "save failed: %s\n", status.error().c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const std::filesystem::path folder = base / ("vellumry-vault-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);

  Json document = make_document(1);
  vault::Vault vault = open(folder);
  const double first_save = seconds([&] { check(vault::save_vault(vault, document)); });

  Json changed_all = make_document(2);
  const double full_save = seconds([&] { check(vault::save_vault(vault, changed_all)); });

  vault::Vault reader = open(folder);
  Json loaded;
  const double load = seconds([&] {
    auto result = vault::load_vault(reader);
    if (!result) {
      std::fprintf(stderr, "load failed: %s\n", result.error().c_str());
      std::exit(1);
    }
    loaded = std::move(*result);
  });

  // Each keystroke's save changes one note; the best of a few shows its cost once the
  // process has warmed up, as it has in use.
  double one_note_save = 1e9;
  for (int round = 0; round < 5; ++round) {
    loaded["notes"][kNotes / 2 + round]["body"] = "changed " + std::to_string(round);
    loaded["notes"][kNotes / 2 + round]["editId"] = "edit-" + std::to_string(3 + round);
    one_note_save = std::min(one_note_save, seconds([&] { check(vault::save_vault(reader, loaded)); }));
  }

  std::printf("notebook: %d notes of %zu bytes in %s\n", kNotes, kBodyBytes, folder.c_str());
  std::printf("first save (all files new):  %8.3f s\n", first_save);
  std::printf("full save (every note changed): %8.3f s\n", full_save);
  std::printf("load:                        %8.3f s\n", load);
  std::printf("save with one changed note:  %8.3f s (best of 5)\n", one_note_save);
  std::printf("one-note save / full save:   %8.4f\n", one_note_save / full_save);

  std::filesystem::remove_all(folder);
  return 0;
}
