/*
 * Recognises blob addresses and folder requests by exact, case-sensitive text comparison.
 */
#include "shell/download_policy.hpp"

#include <algorithm>

namespace vellumry::shell {

bool is_application_blob(const AppContext& context, std::string_view url) {
  const std::string prefix = "blob:" + context.scheme + "://" + context.entry_host + "/";
  return !context.scheme.empty() && url.size() > prefix.size() && url.starts_with(prefix);
}

bool asks_for_folder(const std::vector<std::string>& mime_types) {
  return std::ranges::find(mime_types, "inode/directory") != mime_types.end();
}

}  // namespace vellumry::shell
