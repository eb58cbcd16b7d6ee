/*
 * Compares paths by text where that is enough and asks the file system only for file identity and
 * resolved links. The absolute form underlies the equality checks and is the fallback for the
 * canonical folder, while the overlap check works on the text as given.
 */
#include "files/path_compare.hpp"

#include <string>
#include <system_error>

#include "os/fs_query.hpp"

namespace vellumry {
namespace {

// "/notes/" becomes "/notes", and the root "/" becomes empty text.
std::string trimmed_key(const std::filesystem::path& path) {
  std::string text = path.string();
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// The separator test keeps "/notes-old" from counting as inside "/notes". With the root trimmed to
// empty text, position 0 is tested, so any longer absolute path lies inside it.
bool inside(const std::string& inner, const std::string& outer) {
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

}  // namespace

std::optional<std::filesystem::path> absolute_form(const std::filesystem::path& path) {
  if (path.empty()) return std::nullopt;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::nullopt;
  return absolute.lexically_normal();
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto first = absolute_form(a);
  auto second = absolute_form(b);
  return first && second && first->string() == second->string();
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (same_path(a, b)) return true;
  if (a.empty() || b.empty()) return false;
  auto first = fs_query::path_info(a, /*follow_link=*/true);
  auto second = fs_query::path_info(b, /*follow_link=*/true);
  return first && second && first->same_file(*second);
}

// Neither path is made absolute here, so a relative and an absolute spelling of one folder do not
// match; callers need to pass both in the same form.
bool paths_overlap(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string first = trimmed_key(a);
  const std::string second = trimmed_key(b);
  return first == second || inside(first, second) || inside(second, first);
}

std::filesystem::path canonical_folder(const std::filesystem::path& path) {
  if (auto real = fs_query::real_path(path)) return *real;
  if (auto absolute = absolute_form(path)) return *absolute;
  return path;
}

}  // namespace vellumry
