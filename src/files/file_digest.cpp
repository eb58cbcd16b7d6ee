/*
 * Hashes a regular file piece by piece, so memory use stays at one buffer whatever the file's
 * size.
 */
#include "files/file_digest.hpp"

#include <vector>

#include "crypto/sha256.hpp"
#include "os/file_ops.hpp"

namespace vellumry {

Result<FileDigest> file_sha256_hex(const std::filesystem::path& path) {
  auto opened = file_ops::open_for_reading(path, /*follow_link=*/true);
  if (!opened) return fail(opened.error().text());
  if (opened->info.kind != file_ops::FileKind::regular) return fail("Only regular files can be read.");
  std::vector<char> buffer(65536);
  crypto::Sha256 hash;
  FileDigest digest;
  for (;;) {
    auto got = file_ops::read_some(opened->handle, buffer.data(), buffer.size());
    if (!got) return fail(got.error().text());
    // A read of zero bytes marks the end; an empty file therefore gets the digest of empty input
    // and a count of 0.
    if (*got == 0) break;
    hash.update(std::string_view(buffer.data(), *got));
    // Counts what was really read, so count and digest agree even if the file's size changed after
    // opening.
    digest.bytes += *got;
  }
  digest.hex = hash.finish_hex();
  return digest;
}

}  // namespace vellumry
