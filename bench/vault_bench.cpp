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

#include "keystore/key_store.hpp"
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

std::string id_of(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", i * 2654435761u, i);
  return text;
}

Json make_document(int edit) {
  Json notes = Json::array();
  std::string body(kBodyBytes, 'x');
  for (int i = 0; i < kNotes; ++i) {
    std::string text = "# Note " + std::to_string(i) + "\n\n";
    text += body.substr(0, kBodyBytes - text.size());
    notes.push_back(Json{{"id", id_of(i)},
                         {"editId", "edit-" + std::to_string(edit)},
                         {"title", "Note " + std::to_string(i)},
                         {"folder", "Folder " + std::to_string(i % 20)},
                         {"body", text},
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
