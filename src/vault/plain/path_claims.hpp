#pragma once
// Which notes own which file names in a plain notebook folder, and the file name each
// changed note gets. Names are compared as a file system that ignores ASCII letter case
// would compare them, so that two notes never share a file on such a mount either.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace vellumry::vault {

// Which note ids own which file name: during a write-out every file the index names
// stays claimed (also of notes that left the document, whose files stay on disk), and
// each note written claims the name it gets; after it, the new index's claims decide
// which old files may go. The ids are held as views of the files map's keys and of the
// notes' ids, which outlive the claims.
class PathClaims {
 public:
  // Every file `files` (the index's files map) names, claimed by its id.
  explicit PathClaims(const Json& files);

  void claim(const std::filesystem::path& relative, std::string_view id);

  // Whether no note but `id` claims that name.
  bool free_for(const std::filesystem::path& relative, std::string_view id) const;

 private:
  // Almost every name has one owner, held without a list of its own.
  struct Owners {
    std::string_view first;
    std::vector<std::string_view> others;
  };

  void add(std::string key, std::string_view id);

  std::unordered_map<std::string, Owners> owners_;
};

// The note's file name: "<title stem>--<first 8 id characters>.md", or, when another
// note already owns that name, the whole id, and then the whole id with a counter.
// `id` is held by the claims: it must outlive them.
Result<std::string> place_note(PathClaims& claims, std::string_view id, const std::string& folder_part,
                               const std::string& title_stem);

}  // namespace vellumry::vault
