// Loading and saving a plain notebook of 10,000 notes of 2 KB each: a full save (every
// note written), a load, and a save in which one note changed, each beside its floor
// measured on the same files in this process. Run it with a folder to measure that disk
// (default: a new folder in the temporary folder).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "notebook_fixture.hpp"
#include "vault/vault.hpp"

using namespace vellumry;
using namespace vellumry::bench;

namespace {

constexpr int kRounds = 5;

template <typename T>
void check(const Result<T>& outcome) {
  if (!outcome) die("save failed: " + outcome.error());
}

// Every note file and the index as they are on disk now, for the write floors.
std::vector<FileBytes> notebook_files(const std::filesystem::path& folder) { return read_all_raw(files_under(folder)); }

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const std::filesystem::path folder = base / ("vellumry-vault-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const std::filesystem::path index = folder / ".quorvale/notebook.json";

  std::size_t json_bytes = 0;
  double first_save = 0, first_floor = 0, full_save = 0, full_floor = 0, full_peak = 0;
  {
    // The page sends its document as JSON text.
    std::string document = compact_json(make_document(1));
    json_bytes = document.size();
    vault::Vault vault = open(folder);
    settle(base);
    first_save = seconds([&] { check(vault::save_vault(vault, document)); });
    document = std::string();
    {
      // The same files written new into a folder of their own, with one flush.
      const std::filesystem::path copy = base / ("vellumry-vault-floor-" + std::to_string(::getpid()));
      auto files = notebook_files(folder);
      for (auto& file : files) {
        file.path = copy / std::filesystem::relative(file.path, folder);
        std::filesystem::create_directories(file.path.parent_path());
      }
      settle(base);
      first_floor = seconds([&] { batch_replace_raw(files); });
      std::filesystem::remove_all(copy);
    }
    const std::string changed_all = compact_json(make_document(2));
    reset_peak_rss();
    settle(folder);
    full_save = seconds([&] { check(vault::save_vault(vault, changed_all)); });
    full_peak = peak_rss_mb();
    // The same files with the same bytes, written with one file-system flush.
    const auto files = notebook_files(folder);
    settle(folder);
    full_floor = seconds([&] { batch_replace_raw(files); });
  }

  // Best of a few, floor and figure taken in turns so a busy moment hurts both alike.
  double load = 1e9, load_floor = 1e9, load_peak = 0;
  std::string loaded_text;
  for (int round = 0; round < 3; ++round) {
    const auto files = files_under(folder);
    load_floor = std::min(load_floor, seconds([&] { (void)read_all_raw(files); }));
    vault::Vault reader = open(folder);
    loaded_text = std::string();
    // Memory handed back to the system costs page faults when taken again, so only the
    // first round, which sets the peak, starts from a trimmed heap.
    if (round == 0) reset_peak_rss();
    load = std::min(load, seconds([&] {
                      auto result = vault::load_vault(reader);
                      if (!result) die("load failed: " + result.error());
                      loaded_text = std::move(*result);
                    }));
    if (round == 0) load_peak = peak_rss_mb();
  }
  Json loaded = parse_json(loaded_text).value_or(Json());
  loaded_text = std::string();

  // Each keystroke's save changes one note; the best of a few shows its cost once the
  // process has warmed up, as it has in use.
  vault::Vault writer = open(folder);
  if (auto warmed = vault::load_vault(writer); !warmed) die("load failed: " + warmed.error());
  double one_note_save = 1e9, one_note_floor = 1e9, one_note_peak = 0;
  for (int round = 0; round < kRounds; ++round) {
    loaded["notes"][kNotes / 2 + round]["body"] = "changed " + std::to_string(round);
    loaded["notes"][kNotes / 2 + round]["editId"] = "edit-" + std::to_string(3 + round);
    if (round == 0) reset_peak_rss();
    settle(folder);
    const std::string sent = compact_json(loaded);
    one_note_save = std::min(one_note_save, seconds([&] { check(vault::save_vault(writer, sent)); }));
    if (round == 0) one_note_peak = peak_rss_mb();
    const std::string index_bytes = read_raw(index);
    settle(folder);
    one_note_floor = std::min(one_note_floor,
                              seconds([&] { atomic_replace_raw(folder / ".quorvale/floor-index.json", index_bytes); }));
  }
  const auto index_size = std::filesystem::file_size(index);

  std::printf("notebook: %d notes of %zu bytes in %s; JSON %zu bytes, index %ju bytes\n", kNotes, kBodyBytes,
              folder.c_str(), json_bytes, static_cast<std::uintmax_t>(index_size));
  report_row("first save (all files new)", first_save, first_floor, "same files new, one syncfs");
  report_row("full save (every note changed)", full_save, full_floor, "same files, one syncfs");
  report_row("load", load, load_floor, "read every file, one thread");
  report_row("save with one changed note", one_note_save, one_note_floor, "atomic replace of the index");
  report_memory("full save", full_peak, json_bytes);
  report_memory("load", load_peak, json_bytes);
  report_memory("save with one changed note", one_note_peak, json_bytes);

  std::filesystem::remove_all(folder);
  return 0;
}
