#include "files/atomic_write.hpp"

#include <cerrno>

#include "common/utf8_text.hpp"
#include "crypto/uuid.hpp"
#include "os/file_ops.hpp"

namespace vellumry {

Result<std::string> atomic_temp_name(std::string_view target_name) {
  auto uuid = crypto::new_uuid_v4();
  if (!uuid) return fail(uuid.error());
  return std::string(target_name) + "." + *uuid + ".tmp";
}

bool is_atomic_temp_name(std::string_view name) {
  if (name.size() < 41 || ascii_lower(name.substr(name.size() - 4)) != ".tmp") return false;
  const std::string_view tail = name.substr(name.size() - 41, 37);
  return tail.front() == '.' && crypto::is_uuid_text(tail.substr(1));
}

Status write_bytes_atomic(const std::filesystem::path& target, std::string_view bytes,
                          const AtomicWriteOptions& options) {
  namespace ops = file_ops;
  const std::string name = target.filename().string();
  if (name.empty()) return fail(ops::OsError{EISDIR}.text());

  auto folder = target.has_parent_path() ? ops::create_folders(target.parent_path()) : ops::open_folder(".");
  if (!folder) return fail(folder.error().text());

  auto temp_name = atomic_temp_name(name);
  if (!temp_name) return fail(temp_name.error());

  auto file = ops::create_new_file(*folder, *temp_name, options.new_file_mode);
  if (!file) return fail(file.error().text());

  auto fail_and_clean = [&](const ops::OsError& error) -> Status {
    file->close();
    if (options.remove_temp_on_failure) {
      // Removal is best effort; the first failure is the one reported.
      (void)ops::unlink_in(*folder, *temp_name);
    }
    return fail(error.text());
  };

  // A replaced file keeps its permissions (a private file must not become readable).
  if (auto existing = ops::info_in(*folder, name, true); existing && existing->kind == ops::FileKind::regular) {
    if (auto kept = ops::set_mode(*file, existing->mode); !kept) return fail_and_clean(kept.error());
  }
  if (auto written = ops::write_all(*file, bytes); !written) return fail_and_clean(written.error());
  if (auto flushed = ops::flush(*file); !flushed) return fail_and_clean(flushed.error());
  if (auto closed = file->close(); !closed) return fail_and_clean(closed.error());
  if (auto renamed = ops::rename_in(*folder, *temp_name, name, options.replace_existing); !renamed) {
    return fail_and_clean(renamed.error());
  }
  // The new content is in place; a failed folder flush still means it may not survive
  // a power loss, so it is reported.
  if (auto synced = ops::flush(*folder); !synced) return fail(synced.error().text());
  return {};
}

Status write_file_atomic(const std::filesystem::path& target, const Json& value) {
  return write_bytes_atomic(target, compact_json(value));
}

}  // namespace vellumry
