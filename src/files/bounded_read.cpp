#include "files/bounded_read.hpp"

#include <cerrno>

#include "os/file_ops.hpp"
#include "os/fs_query.hpp"

namespace vellumry {

std::expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path, std::uint64_t cap,
                                                        bool follow_link) {
  namespace ops = file_ops;
  auto opened = ops::open_for_reading(path, follow_link);
  if (!opened) {
    const int code = opened.error().code;
    if (code == ENOENT || code == ENOTDIR) return std::unexpected(ReadError{ReadFailure::missing, opened.error().text()});
    return std::unexpected(ReadError{ReadFailure::os, opened.error().text()});
  }
  if (opened->info.kind == ops::FileKind::link) return std::unexpected(ReadError{ReadFailure::link, {}});
  if (opened->info.kind != ops::FileKind::regular) return std::unexpected(ReadError{ReadFailure::not_regular, {}});
  if (opened->info.size > cap) return std::unexpected(ReadError{ReadFailure::too_large, {}});
  // The cap also bounds the read itself: the file may grow after it was measured.
  auto read = ops::read_up_to(opened->handle, cap, opened->info.size);
  if (!read) return std::unexpected(ReadError{ReadFailure::os, read.error().text()});
  if (read->truncated) return std::unexpected(ReadError{ReadFailure::too_large, {}});
  return std::move(read->bytes);
}

Result<Json> read_json_bounded(const std::filesystem::path& path, std::uint64_t cap) {
  static const std::string kInvalid = "Invalid update state.";
  auto bytes = read_regular_file(path, cap, /*follow_link=*/false);
  if (!bytes) {
    // Only a failed read of an opened file passes the system's words on.
    if (bytes.error().kind == ReadFailure::os && !bytes.error().text.empty()) {
      auto info = fs_query::path_info(path, false);
      if (info && info->kind == file_ops::FileKind::regular) return fail(bytes.error().text);
    }
    return fail(kInvalid);
  }
  auto value = parse_json(*bytes);
  if (!value) return fail(kInvalid);
  return std::move(*value);
}

Result<std::uint64_t> regular_file_len(const std::filesystem::path& path) {
  auto info = fs_query::path_info(path, /*follow_link=*/false);
  if (!info) return fail(info.error().text());
  if (info->kind != file_ops::FileKind::regular) return fail("Updates require a regular executable file.");
  return info->size;
}

}  // namespace vellumry
