#include "vault/plain/path_claims.hpp"

#include <algorithm>

#include "common/utf8_text.hpp"
#include "vault/notebook/notebook_paths.hpp"

namespace vellumry::vault {
namespace {

// Relative paths compared as a file system that ignores ASCII letter case would, so that
// two notes never share a file on such a mount either.
std::string claim_key(const std::filesystem::path& relative) { return ascii_lower(relative.generic_string()); }

// The same key of a path as the index stores it, in the form the writer gives every path
// ("Folder\\Title--id.md": no empty, "." or ".." part, no "/" and no ":"), without
// building a path; nullopt for any other form. A large notebook's save claims every
// file the index names, so this is done ten thousand times.
std::optional<std::string> plain_claim_key(std::string_view stored) {
  if (stored.empty() || stored.find_first_of("/:") != std::string_view::npos) return std::nullopt;
  std::string key;
  key.reserve(stored.size());
  std::size_t part_start = 0;
  for (std::size_t i = 0; i <= stored.size(); ++i) {
    if (i < stored.size() && stored[i] != '\\') {
      key.push_back(ascii_lower(stored[i]));
      continue;
    }
    const std::string_view part = stored.substr(part_start, i - part_start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (i < stored.size()) key.push_back('/');
    part_start = i + 1;
  }
  return key;
}

}  // namespace

PathClaims::PathClaims(const Json& files) {
  if (!files.is_object()) return;
  owners_.reserve(files.size());
  for (auto entry = files.begin(); entry != files.end(); ++entry) {
    if (!entry.value().is_string()) continue;
    const std::string& stored = entry.value().get_ref<const std::string&>();
    if (auto key = plain_claim_key(stored)) {
      add(std::move(*key), entry.key());
    } else if (auto relative = notebook_relative_path(stored)) {
      claim(*relative, entry.key());
    }
  }
}

void PathClaims::claim(const std::filesystem::path& relative, std::string_view id) { add(claim_key(relative), id); }

bool PathClaims::free_for(const std::filesystem::path& relative, std::string_view id) const {
  auto found = owners_.find(claim_key(relative));
  if (found == owners_.end()) return true;
  const Owners& owners = found->second;
  return owners.first == id && std::ranges::all_of(owners.others, [&](std::string_view other) { return other == id; });
}

void PathClaims::add(std::string key, std::string_view id) {
  auto [found, added] = owners_.try_emplace(std::move(key), Owners{id, {}});
  Owners& owners = found->second;
  if (!added && owners.first != id && std::ranges::find(owners.others, id) == owners.others.end()) {
    owners.others.push_back(id);
  }
}

Result<std::string> place_note(PathClaims& claims, std::string_view id, const std::string& folder_part,
                               const std::string& title_stem) {
  const std::string base = folder_part + "\\" + title_stem + "--";
  const std::string whole(id);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = attempt == 0   ? base + whole.substr(0, 8) + ".md"
                                  : attempt == 1 ? base + whole + ".md"
                                                 : base + whole + "-" + std::to_string(attempt) + ".md";
    auto relative = notebook_relative_path(candidate);
    if (!relative) return fail(relative.error());
    if (claims.free_for(*relative, id)) {
      claims.claim(*relative, id);
      return candidate;
    }
  }
  return fail(kInvalidNotebookPath);
}

}  // namespace vellumry::vault
