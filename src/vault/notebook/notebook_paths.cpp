/*
 * Converts between the path text kept in a notebook and file system paths. One splitter serves
 * both the path check and the comparison, so the two agree on what a component is. The check works
 * on the text alone and does not look at the disk, so links are a matter for the code that opens
 * the result.
 */
#include "vault/notebook/notebook_paths.hpp"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "crypto/uuid.hpp"
#include "os/fs_query.hpp"

namespace vellumry::vault {
namespace {

// Splits at either separator and drops empty and "." parts: "a//b\.\c" gives a, b, c. A ".." is
// kept, and each caller decides what it means.
std::vector<std::string> components(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  auto flush = [&] {
    if (!current.empty() && current != ".") parts.push_back(current);
    current.clear();
  };
  for (char c : text) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      current.push_back(c);
    }
  }
  // The last component has no separator after it, so it is added here.
  flush();
  return parts;
}

}  // namespace

Result<std::filesystem::path> notebook_relative_path(std::string_view text) {
  if (text.empty() || text.front() == '/' || text.front() == '\\' || text.find(':') != std::string_view::npos) {
    return fail(kInvalidNotebookPath);
  }
  std::vector<std::string> kept;
  for (std::string& part : components(text)) {
    if (part == "..") {
      // With "a/../b" the ".." takes "a" back out and "b" is left; with "a/../../b" the second
      // ".." finds nothing to take out and the path is refused.
      if (kept.empty()) return fail(kInvalidNotebookPath);
      kept.pop_back();
    } else {
      kept.push_back(std::move(part));
    }
  }
  // Text such as "." or "a/.." ends here: it would name the notebook folder itself, not something
  // in it.
  if (kept.empty()) return fail(kInvalidNotebookPath);
  std::filesystem::path relative;
  for (const std::string& part : kept) relative /= part;
  return relative;
}

Result<std::filesystem::path> resolve_notebook_path(const std::filesystem::path& folder, std::string_view text) {
  auto relative = notebook_relative_path(text);
  if (!relative) return fail(relative.error());
  return folder / *relative;
}

std::string stored_path_text(const std::filesystem::path& relative) {
  std::string text;
  for (const auto& part : relative) {
    if (!text.empty()) text += '\\';
    text += part.string();
  }
  return text;
}

std::string shown_path_text(std::string_view stored) {
  std::string text(stored);
  std::ranges::replace(text, '\\', '/');
  return text;
}

std::filesystem::path notebook_index_relative() { return std::filesystem::path(".quorvale") / "notebook.json"; }
std::filesystem::path recovered_folder_relative() { return std::filesystem::path(".quorvale") / "recovered"; }

Result<std::filesystem::path> new_recovered_file_relative(std::string_view title_stem) {
  auto uuid = crypto::new_uuid_v4();
  if (!uuid) return fail(uuid.error());
  return recovered_folder_relative() / (std::string(title_stem) + "-" + *uuid + ".md");
}

std::filesystem::path notebook_index_path(const std::filesystem::path& folder) {
  return folder / notebook_index_relative();
}

// A ".." is compared as an ordinary part, so "a/../b" does not equal "b".
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string first = a.string();
  const std::string second = b.string();
  // A leading separator is a component of its own: "/a" is not "a".
  const bool rooted_a = !first.empty() && (first.front() == '/' || first.front() == '\\');
  const bool rooted_b = !second.empty() && (second.front() == '/' || second.front() == '\\');
  return rooted_a == rooted_b && components(first) == components(second);
}

Result<bool> path_exists(const std::filesystem::path& path) {
  auto info = fs_query::path_info(path, /*follow_link=*/true);
  if (info) return true;
  // Only ENOENT means absent. A refused permission, for one, stays an error, so a caller does not
  // take an unreadable path for a free one.
  if (info.error().code == ENOENT) return false;
  return fail(info.error().text());
}

}  // namespace vellumry::vault
