#pragma once
// What the notebook benchmarks share: a generated notebook of 10,000 notes of 2 KB each,
// a vault over a folder without sealing, and a stopwatch.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/json.hpp"
#include "keystore/key_store.hpp"
#include "vault/vault.hpp"

namespace vellumry::bench {

inline constexpr int kNotes = 10000;
inline constexpr std::size_t kBodyBytes = 2048;

class NullKeyStore final : public keystore::KeyStore {
 public:
  Result<std::string> encrypt(std::string_view text) override { return std::string(text); }
  Result<std::string> decrypt(std::string_view sealed) override { return std::string(sealed); }
};

inline std::string id_of(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", i * 2654435761u, i);
  return text;
}

// Every note carries `edit` in its editId, so two documents with different values
// differ in every note.
inline Json make_document(int edit) {
  Json notes = Json::array();
  const std::string filler(kBodyBytes, 'x');
  for (int i = 0; i < kNotes; ++i) {
    std::string body = "# Note " + std::to_string(i) + "\n\n";
    body += filler.substr(0, kBodyBytes - body.size());
    notes.push_back(Json{{"id", id_of(i)},
                         {"editId", "edit-" + std::to_string(edit)},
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

inline vault::Vault open(const std::filesystem::path& folder) {
  auto opened = vault::open_vault(folder, std::make_unique<NullKeyStore>());
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    std::exit(1);
  }
  return std::move(*opened);
}

template <typename F>
double seconds(F&& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vellumry::bench
