/*
 * Decides from names and paths which files count as readable notebook content, builds archive
 * match keys, and tells from two paths under ".quorvale" whether a folder is encrypted.
 */
#include "vault/encrypted/plaintext_files.hpp"

#include <cctype>
#include <cerrno>

#include "common/utf8_text.hpp"
#include "os/fs_query.hpp"
#include "vault/notebook/notebook_paths.hpp"

namespace vellumry::vault {
namespace {

namespace ops = file_ops;

// ".", 36 characters of hexadecimal digits or "-", ".tmp": the tail that an atomic
// write's temporary file adds to its target's name.
bool is_temp_tail(std::string_view tail) {
  if (tail.size() != 41 || tail.front() != '.' || !tail.ends_with(".tmp")) return false;
  for (char c : tail.substr(1, 36)) {
    // The cast is needed because isxdigit is undefined for a negative char, which a non-ASCII byte
    // can be.
    if (c != '-' && !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

bool is_notebook_file(std::string_view name, std::string_view relative) {
  const std::string lowered = ascii_lower(name);
  const std::string_view lower(lowered);
  if (lower.ends_with(".md")) return true;
  // 44 is ".md" plus the 41-character tail; testing the size first keeps the subtractions from
  // wrapping on shorter names.
  if (lower.size() >= 44 && lower.substr(lower.size() - 44, 3) == ".md" &&
      is_temp_tail(lower.substr(lower.size() - 41))) {
    return true;
  }
  constexpr std::string_view kIndex = ".quorvale/notebook.json";
  // Unlike note names, the index path is matched case-sensitively.
  if (relative == kIndex) return true;
  return relative.size() == kIndex.size() + 41 && relative.starts_with(kIndex) &&
         is_temp_tail(relative.substr(kIndex.size()));
}

std::string archive_match_key(const Json& entry) {
  return string_member(entry, "path").value_or("") + ":" + string_member(entry, "digest").value_or("");
}

Result<bool> is_notebook_encrypted_at(const std::filesystem::path& folder) {
  auto sealed = path_exists(folder / ".quorvale" / "notebook.encrypted.json");
  // A failed check is passed on as an error, not taken as absence; the marker is consulted only
  // when the file is missing.
  if (!sealed || *sealed) return sealed;
  return path_exists(encrypted_marker_path(folder));
}

std::filesystem::path encrypted_marker_path(const std::filesystem::path& folder) {
  return folder / ".quorvale" / "protected.json";
}

}  // namespace vellumry::vault
