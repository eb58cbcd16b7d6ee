/*
 * Opens a file first and judges it afterwards by the kind and size that came with the handle, then
 * reads no more than the cap. The JSON reader builds on that and folds nearly every failure into
 * one sentence. The length query only looks the path up and opens nothing.
 */
#include "files/bounded_read.hpp"

#include <cerrno>

#include "os/file_ops.hpp"
#include "os/fs_query.hpp"

namespace vellumry {

namespace {

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::unexpected<Error> not_regular(const std::filesystem::path& path) {
  return fail(ErrorKind::not_regular, "The file " + quoted(path) + " is not a regular file.");
}

std::unexpected<Error> too_large(const std::filesystem::path& path) {
  return fail(ErrorKind::too_large, "The file " + quoted(path) + " is larger than expected.");
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t cap, bool follow_link) {
  namespace ops = file_ops;
  auto opened = ops::open_for_reading(path, follow_link);
  if (!opened) {
    const int code = opened.error().code;
    // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either and
    // counts as missing.
    if (code == ENOENT || code == ENOTDIR) return fail(ErrorKind::not_found, opened.error().text());
    return fail(opened.error().text());
  }
  if (opened->info.kind != ops::FileKind::regular) return not_regular(path);
  // A file of exactly `cap` bytes still passes.
  if (opened->info.size > cap) return too_large(path);
  // The cap also bounds the read itself: the file may grow after it was measured.
  auto read = ops::read_up_to(opened->handle, cap, opened->info.size);
  if (!read) return fail(read.error().text());
  if (read->truncated) return too_large(path);
  return std::move(read->bytes);
}

Result<Json> read_json_bounded(const std::filesystem::path& path, std::uint64_t cap) {
  const auto invalid = [&] {
    return fail(ErrorKind::invalid, "The file " + quoted(path) + " does not hold a JSON document Vellumry can read.");
  };
  auto bytes = read_regular_file(path, cap, /*follow_link=*/false);
  if (!bytes) {
    // Only a failed read of an opened file passes the system's words on.
    if (bytes.error().kind() == ErrorKind::general) {
      // Kind general covers failed opens as well as failed reads, so the path is looked up again
      // without following a link. The system's text is kept only if a regular file is there now;
      // otherwise the caller gets the plain invalid sentence.
      auto info = fs_query::path_info(path, false);
      if (info && info->kind == file_ops::FileKind::regular) return fail(bytes.error());
    }
    return invalid();
  }
  auto value = parse_json(*bytes);
  if (!value) return invalid();
  return std::move(*value);
}

// The size is a snapshot: the file may change before the caller uses it, so it cannot replace the
// cap on a later read.
Result<std::uint64_t> regular_file_len(const std::filesystem::path& path) {
  auto info = fs_query::path_info(path, /*follow_link=*/false);
  if (!info) return fail(info.error().text());
  if (info->kind != file_ops::FileKind::regular) return not_regular(path);
  return info->size;
}

}  // namespace vellumry
