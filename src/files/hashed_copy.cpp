/*
 * Runs one read loop for both copying and plain digesting; the two public functions differ only in
 * whether they pass a destination.
 */
#include "files/hashed_copy.hpp"

#include <string_view>
#include <vector>

#include "crypto/sha256.hpp"

namespace vellumry {
namespace {

constexpr std::size_t kPiece = 65536;

// A null `destination` means digest only. The digest is answered only once the source has reached
// its end.
Result<std::string> read_through(const file_ops::Handle& source, const file_ops::Handle* destination) {
  std::vector<char> buffer(kPiece);
  crypto::Sha256 hash;
  for (;;) {
    auto got = file_ops::read_some(source, buffer.data(), buffer.size());
    if (!got) return fail(got.error().text());
    if (*got == 0) return hash.finish_hex();
    const std::string_view piece(buffer.data(), *got);
    hash.update(piece);
    // A failed write ends the loop without a digest, but pieces written earlier stay in the
    // destination, so the caller has to deal with the partial copy.
    if (destination) {
      if (auto written = file_ops::write_all(*destination, piece); !written) return fail(written.error().text());
    }
  }
}

}  // namespace

Result<std::string> copy_hashing(const file_ops::Handle& source, const file_ops::Handle& destination) {
  return read_through(source, &destination);
}

Result<std::string> sha256_of_open_file(const file_ops::Handle& file) { return read_through(file, nullptr); }

}  // namespace vellumry
