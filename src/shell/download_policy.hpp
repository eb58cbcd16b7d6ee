#pragma once
// Which page requests the shell turns into downloads or a folder picker.
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"

namespace vellumry::shell {

// A "blob:" address made by one of the application's own pages ("blob:vellumry://localhost/…").
bool is_application_blob(const AppContext& context, std::string_view url);

// A file input that asks for a directory by type.
bool asks_for_folder(const std::vector<std::string>& mime_types);

}  // namespace vellumry::shell
