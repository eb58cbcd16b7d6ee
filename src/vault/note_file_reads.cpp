/*
 * Reads the file behind each entry of a batch and records what the caller needs to decide on it:
 * whether it exists, its digest, and whether its body is oversized or differs from the note's
 * stored "body". A large batch is shared by a few threads that draw indexes from one counter, so
 * no entry is touched by two of them. A failed read stays in its own entry and the rest go on.
 */
#include "vault/note_file_reads.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "common/utf8_text.hpp"
#include "crypto/sha256.hpp"
#include "vault/note_file.hpp"
#include "vault/vault.hpp"

namespace vellumry::vault {
namespace {

// Below this many files a thread costs more than it saves.
constexpr std::size_t kFilesPerThread = 256;
constexpr unsigned kMaxThreads = 4;

void read_one(const NotebookFolder& folder, NoteFileRead& read) {
  auto bytes = folder.read_file(read.relative, kNoteFileCap, read.stored);
  if (!bytes) {
    read.found = fail(bytes.error());
    return;
  }
  read.found = bytes->has_value();
  if (!*bytes) return;
  std::string text = decode_utf8_lossy(**bytes);
  bytes->reset();
  read.digest = crypto::sha256_hex(text);
  const std::string_view body = note_body_of(text);
  read.oversized = utf16_units(body) > kMaxBodyUnits;
  const Json* current = member(*read.note, "body");
  read.body_differs = !(current && current->is_string() && current->get_ref<const std::string&>() == body);
  // A matching note within the limit needs only its digest, so its text is dropped.
  if (read.oversized || read.body_differs) read.text = std::move(text);
}

}  // namespace

void read_note_files(const NotebookFolder& folder, std::vector<NoteFileRead>& reads) {
  // 600 files give 600 / 256 = 2 threads; fewer than 512 stay on the calling thread.
  const unsigned threads =
      static_cast<unsigned>(std::min<std::size_t>({reads.size() / kFilesPerThread, kMaxThreads,
                                                   std::max(1u, std::thread::hardware_concurrency())}));
  if (threads <= 1) {
    for (NoteFileRead& read : reads) read_one(folder, read);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < reads.size();) read_one(folder, reads[i]);
  };
  // Declared after next and work, so the helpers are joined before what they refer to goes.
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the ones running, this one included, read it all
    }
  }
  work();
}

}  // namespace vellumry::vault
