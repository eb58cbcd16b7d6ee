#include "vault/encrypted/encrypted_file.hpp"

#include <algorithm>
#include <atomic>

#include "os/atomic_replace.hpp"
#include "os/file_ops.hpp"
#include "vault/envelope/envelope.hpp"
#include "vault/envelope/envelope_pieces.hpp"

namespace vellumry::vault {
namespace {

namespace ops = file_ops;

constexpr int kNoFault = -1;
std::atomic<int> read_back_fault{kNoFault};

std::string not_regular() { return "The encrypted notebook file is not a regular file."; }
std::string too_large() { return "The encrypted notebook file is too large to open."; }

// The whole file, refusing anything but a regular file of at most the cap.
Result<std::string> read_whole(ops::OsResult<ops::OpenedFile> opened) {
  if (!opened) return fail(opened.error().text());
  if (opened->info.kind != ops::FileKind::regular) return fail(not_regular());
  if (opened->info.size > kEncryptedFileCap) return fail(too_large());
  auto read = ops::read_up_to(opened->handle, kEncryptedFileCap, opened->info.size);
  if (!read) return fail(read.error().text());
  if (read->truncated) return fail(too_large());
  return std::move(read->bytes);
}

// Reads the temporary file back in pieces and checks it: what is on the disk, not what
// was meant to be written, decides whether it may replace the previous file.
Status read_back(const ops::Handle& folder, const std::string& temp_name, const PieceSeal& seal,
                 SealedPiecesCheck& check) {
  auto opened = ops::open_for_reading_beneath(folder, temp_name);
  if (!opened) return fail(opened.error().text());
  if (opened->info.kind != ops::FileKind::regular) return fail(not_regular());
  const int fault = read_back_fault.load();
  if (fault != kNoFault && fault != 0) return fail(ops::OsError{fault}.text());
  const std::size_t expected = seal.stored_size();
  if (opened->info.size != expected) return fail(kVerifyFailed);
  const std::size_t flipped = fault == 0 ? expected / 2 : expected;  // a changed byte, when asked for
  constexpr std::size_t kPiece = 1u << 20;
  std::string piece(std::min(kPiece, expected + 1), '\0');
  std::size_t at = 0;
  while (true) {
    auto got = ops::read_some(opened->handle, piece.data(), piece.size());
    if (!got) return fail(got.error().text());
    if (*got == 0) break;
    if (at + *got > expected) return fail(kVerifyFailed);  // grew since it was measured
    if (flipped >= at && flipped < at + *got) piece[flipped - at] ^= 1;
    if (!check.add(std::string_view(piece.data(), *got))) return fail(kVerifyFailed);
    at += *got;
  }
  if (at != expected || !check.finish()) return fail(kVerifyFailed);
  return {};
}

}  // namespace

std::filesystem::path encrypted_notebook_path(const std::filesystem::path& folder) {
  return folder / ".quorvale" / kEncryptedFileName;
}

Result<Json> read_encrypted_notebook(const std::filesystem::path& folder) {
  // A link in place of the file is not followed out of the notebook.
  auto bytes = read_encrypted_text(folder);
  if (!bytes) return fail(bytes.error());
  return parse_envelope_text(*bytes);
}

Result<std::string> read_encrypted_text(const std::filesystem::path& folder) {
  return read_whole(ops::open_for_reading(encrypted_notebook_path(folder), /*follow_link=*/false));
}

Result<SealedNotebook> read_sealed_notebook(const std::filesystem::path& folder, const VaultKey& key) {
  auto text = read_encrypted_text(folder);
  if (!text) return fail(text.error());
  return open_envelope_text_with_key(std::move(*text), key);
}

Result<std::uint64_t> encrypted_notebook_size(const SealedNotebook& sealed, const VaultKey& key) {
  auto seal = begin_piece_seal(key, sealed.text().size());
  if (!seal) return fail(seal.error());
  return seal->stored_size();
}

Status write_encrypted_notebook(const std::filesystem::path& folder, const SealedNotebook& sealed,
                                const VaultKey& key) {
  auto seal = begin_piece_seal(key, sealed.text().size());
  if (!seal) return fail(seal.error());
  auto quorvale = ops::create_folders(folder / ".quorvale");
  if (!quorvale) return fail(quorvale.error().text());
  ops::ReplaceOptions options;
  // Private from its first byte, whatever mode the previous file had: the rename carries
  // this mode to the notebook file.
  options.new_file_mode = 0600;
  options.keep_existing_mode = false;
  // The file is sealed and encoded as it is written, and opened again as it is read back:
  // it verifies exactly when it opens with the key to the sealed plaintext.
  options.verify = [&](const ops::Handle& in, const std::string& temp_name) {
    SealedPiecesCheck check(*seal, sealed.text(), key);
    return read_back(in, temp_name, *seal, check);
  };
  auto prepared = ops::prepare_replace_streamed(
      *quorvale, kEncryptedFileName,
      [&](const ops::PieceSink& sink) { return write_sealed_pieces(*seal, sealed.text(), key, sink); }, options);
  if (!prepared) return fail(prepared.error());
  return ops::commit_replace(std::move(*prepared));
}

ReadBackFault::ReadBackFault(int error) { read_back_fault.store(error); }
ReadBackFault::~ReadBackFault() { read_back_fault.store(kNoFault); }

}  // namespace vellumry::vault
