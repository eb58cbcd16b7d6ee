/*
 * Tells from marker files whether a notebook is encrypted, and from names alone whether a file is
 * a readable notebook file.
 */
#include "snapshot/notebook_kind.hpp"

#include <cctype>
#include <cerrno>

#include "files/utf8_text.hpp"
#include "platform/fs_query.hpp"

namespace vellumry::snapshot {
namespace {

// A dangling link counts as nothing there, because links are followed. ENOTDIR arises when the
// parent is itself a file.
Result<bool> anything_at(const std::filesystem::path& path) {
  auto info = fs_query::path_info(path, /*follow_link=*/true);
  if (info) return true;
  if (info.error().code == ENOENT || info.error().code == ENOTDIR) return false;
  return fail(info.error().text());
}

// ".", 36 characters of hexadecimal digits or "-", ".tmp".
bool temp_tail(std::string_view tail) {
  // 1 + 36 + 4 makes 41. Only lower-case ".tmp" passes, so the caller decides about case by
  // lowering the text or not.
  if (tail.size() != 41 || tail.front() != '.' || tail.substr(37) != ".tmp") return false;
  for (char c : tail.substr(1, 36)) {
    if (c != '-' && !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

Result<bool> notebook_encrypted_at(const std::filesystem::path& notebook) {
  const std::filesystem::path quorvale = notebook / ".quorvale";
  auto sealed = anything_at(quorvale / "notebook.encrypted.json");
  // A failed first lookup is returned as it is, never taken for "not encrypted".
  if (!sealed || *sealed) return sealed;
  return anything_at(quorvale / "protected.json");
}

bool readable_notebook_file(std::string_view name, std::string_view relative) {
  const std::string lowered = ascii_lower(name);
  const std::string_view lower(lowered);
  if (lower.ends_with(".md")) return true;
  // 44 is ".md" plus the 41 of the tail.
  if (lower.size() >= 44 && lower.substr(lower.size() - 44, 3) == ".md" && temp_tail(lower.substr(lower.size() - 41))) {
    return true;
  }
  constexpr std::string_view kIndex = ".quorvale/notebook.json";
  if (relative == kIndex) return true;
  return relative.size() == kIndex.size() + 41 && relative.starts_with(kIndex) &&
         temp_tail(relative.substr(kIndex.size()));
}

}  // namespace vellumry::snapshot
