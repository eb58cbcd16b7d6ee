#pragma once
// Hands folders and web addresses to the desktop's default handlers. Nothing here
// reports an error: a target the desktop cannot open is dropped.
#include <filesystem>
#include <string>

#include "common/url.hpp"

namespace vellumry::platform {

void shell_open(const std::string& target);
void reveal_in_explorer(const std::filesystem::path& folder);
// Opens http and https addresses in the default browser; every other scheme is dropped.
void open_web_url(const Url& url);
void set_app_user_model_id(const std::string& id);

}  // namespace vellumry::platform
