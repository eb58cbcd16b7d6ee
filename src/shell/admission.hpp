#pragma once
// Decides what a page may send through the invoke transport, before the program sees it.
#include <string_view>

#include "shell/context.hpp"

namespace vellumry::shell {

// Built-in commands of the shell carry this prefix; every other name is the application's.
inline constexpr std::string_view kBuiltinPrefix = "shell:";

enum class Admission {
  ApplicationCommand,  // hand to the program's dispatcher
  BuiltinAllowed,      // a built-in the capability grants here
  Refused,             // answered by the shell with a refusal; the program never sees it
};

Admission admit(const AppContext& context, std::string_view command, std::string_view window_label, bool local_page);

// Case-sensitive glob in which "*" stands for any run of characters.
bool label_matches(std::string_view pattern, std::string_view label);

// Whether a page URL lies on the application's own origin (the scheme's name).
bool is_local_page(const AppContext& context, std::string_view url);

}  // namespace vellumry::shell
