#include "shell/admission.hpp"

#include "common/url.hpp"

namespace vellumry::shell {

bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with backtracking to the last "*".
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool is_local_page(const AppContext& context, std::string_view url) {
  auto parsed = parse_url(url);
  return parsed && parsed->scheme == context.scheme;
}

Admission admit(const AppContext& context, std::string_view command, std::string_view window_label, bool local_page) {
  if (!command.starts_with(kBuiltinPrefix)) {
    // The application declares no permissions for its own commands: local pages reach
    // the dispatcher, and the capability grants none of them to any other page.
    return local_page ? Admission::ApplicationCommand : Admission::Refused;
  }
  std::string_view builtin = command.substr(kBuiltinPrefix.size());
  for (const auto& entry : context.capability) {
    if (entry.command != builtin) continue;
    if (entry.local_pages_only && !local_page) continue;
    for (const auto& pattern : entry.window_patterns) {
      if (label_matches(pattern, window_label)) return Admission::BuiltinAllowed;
    }
  }
  return Admission::Refused;
}

}  // namespace vellumry::shell
